// The tree mirror: the core's template nodes in the dialog's tree control, filled lazily.
#pragma once

#include <unordered_map>
#include <vector>

#include "base/win32/Handle.h"
#include "browser/TreeNodes.h"

namespace kdr::dialog::win32 {

// A node goes into the tree control when its parent's children are first
// shown (the parent opens, or a node below it must be shown); until then it
// waits in its parent's entry, and the parent shows a plus sign. Wine's tree
// control checks every parent handle by a linear search of all its items, so
// putting a whole library in up front would take time quadratic in its size.
class TreeMirror final : public browser::TreeViewObserver {
 public:
  TreeMirror() = default;
  TreeMirror(const TreeMirror&) = delete;
  TreeMirror& operator=(const TreeMirror&) = delete;

  // Takes the dialog's tree control and gives it the pictures, of
  // pictureSide pixels (the control sizes its rows and indent to them).
  // Throws Failure.
  void Attach(HWND dialog, HWND tree, int pictureSide);
  // The window is gone: the model's changes go nowhere from now on.
  void Detach();
  HWND Tree() const { return m_Tree; }

  // The node that an item shows; null for none.
  browser::Node* NodeOf(HTREEITEM item) const;
  bool IsExpanded(HTREEITEM item) const;
  // Puts the node's waiting children into the tree, as it opens. Throws
  // Failure for a node the model never added.
  void ShowChildrenOf(const browser::Node& node);
  // True while the tree applies the model's changes: what it reports then
  // is no user's work, and the model has raised its own events.
  bool Programmatic() const { return m_Programmatic > 0; }
  // A fill while hidden turned the tree's drawing off; it lays itself out
  // once, now that it is shown.
  void ResumeRedraw();

  // TreeViewObserver
  void NodeAdded(const browser::Node& node) override;
  void NodeChanged(const browser::Node& node) override;
  void EnsureVisible(const browser::Node& node) override;
  void DropHighlightChanged(const browser::Node* node) override;
  void Cleared() override;

 private:
  struct Entry {
    HTREEITEM item = nullptr;                   // null while the node waits
    bool childrenShown = false;                 // its new children go straight into the tree
    std::vector<const browser::Node*> waiting;  // its children not yet in the tree
  };
  Entry& EntryOf(const browser::Node& node);
  HTREEITEM Show(const browser::Node& node, Entry& entry, HTREEITEM parent);
  void ShowChildren(Entry& entry);
  HTREEITEM ShowWithAncestors(const browser::Node& node);
  void SetItemState(HTREEITEM item, UINT state, UINT mask);
  void RedrawOffWhileHidden();

  kdr::win32::UniqueImageList m_Images;  // outlives the tree, which shows it
  HWND m_Dialog = nullptr;
  HWND m_Tree = nullptr;
  // Every node of the model by its index from 1 (and, emptied, those of a
  // cleared model, whose places the next fill's nodes take).
  std::vector<Entry> m_Entries;
  std::unordered_map<HTREEITEM, browser::Node*> m_NodeOf;  // those in the tree
  HTREEITEM m_DropItem = nullptr;
  int m_Programmatic = 0;  // > 0 while the tree applies the model's changes
  bool m_RedrawOff = false;
};

}  // namespace kdr::dialog::win32
