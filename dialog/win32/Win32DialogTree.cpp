// The tree mirror: the model's nodes in the dialog's tree control.
#include "dialog/win32/Win32DialogTree.h"

#include <cstdint>
#include <utility>

#include "base/Failure.h"
#include "dialog/win32/Win32DialogImages.h"

namespace kdr::dialog::win32 {

namespace {

int ImageIndex(std::int16_t image) { return image - 1; }  // node pictures count from 1

// The tree applies one of the model's changes while this lives.
class ModelChange {
 public:
  explicit ModelChange(int& depth) : m_Depth(depth) { ++m_Depth; }
  ~ModelChange() { --m_Depth; }
  ModelChange(const ModelChange&) = delete;
  ModelChange& operator=(const ModelChange&) = delete;

 private:
  int& m_Depth;
};

}  // namespace

// ---- The tree control --------------------------------------------------------------

void TreeMirror::Attach(HWND dialog, HWND tree, int pictureSide) {
  m_Dialog = dialog;
  m_Tree = tree;
  m_Images = MakeTemplateImages(pictureSide);
  ::SendMessageW(m_Tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_Images.get()));
}

void TreeMirror::Detach() {
  m_Dialog = nullptr;
  m_Tree = nullptr;
}

void TreeMirror::ResumeRedraw() {
  if (!m_RedrawOff) return;
  ::SendMessageW(m_Tree, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_Tree, nullptr, TRUE);
  m_RedrawOff = false;
}

// ---- Nodes and items -----------------------------------------------------------------

TreeMirror::Entry& TreeMirror::EntryOf(const browser::Node& node) {
  if (node.Index() < 1 || node.Index() > m_Entries.size()) Raise(err::kElementNotFound);
  return m_Entries[node.Index() - 1];
}

browser::Node* TreeMirror::NodeOf(HTREEITEM item) const {
  const auto it = m_NodeOf.find(item);
  return it == m_NodeOf.end() ? nullptr : it->second;
}

bool TreeMirror::IsExpanded(HTREEITEM item) const {
  const LRESULT state = ::SendMessageW(m_Tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED);
  return (state & TVIS_EXPANDED) != 0;
}

void TreeMirror::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMW tv{};
  tv.mask = TVIF_HANDLE | TVIF_STATE;
  tv.hItem = item;
  tv.state = state;
  tv.stateMask = mask;
  ::SendMessageW(m_Tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

// ---- The lazy fill ---------------------------------------------------------------------

HTREEITEM TreeMirror::Show(const browser::Node& node, Entry& entry, HTREEITEM parent) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = const_cast<wchar_t*>(node.Text().data());  // ended by a NUL; copied by the tree
  insert.item.iImage = ImageIndex(node.Image());
  insert.item.iSelectedImage = insert.item.iImage;
  insert.item.lParam = reinterpret_cast<LPARAM>(&node);
  insert.item.cChildren = entry.waiting.empty() ? 0 : 1;  // a plus sign for children still waiting
  const auto item =
      reinterpret_cast<HTREEITEM>(::SendMessageW(m_Tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  if (!item) Raise(err::kOutOfMemory);
  // The model's nodes are its own, changeable objects; it shows them to its
  // view as const, and the tree's events hand them back changeable.
  m_NodeOf.emplace(item, const_cast<browser::Node*>(&node));
  entry.item = item;
  if (node.Expanded()) {
    // Opened while it waited: it shows open.
    ShowChildren(entry);
    const ModelChange quiet(m_Programmatic);
    ::SendMessageW(m_Tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  }
  return item;
}

void TreeMirror::ShowChildrenOf(const browser::Node& node) { ShowChildren(EntryOf(node)); }

void TreeMirror::ShowChildren(Entry& entry) {
  if (entry.childrenShown || !entry.item) return;
  entry.childrenShown = true;
  const std::vector<const browser::Node*> waiting = std::move(entry.waiting);
  entry.waiting.clear();
  for (const browser::Node* child : waiting) Show(*child, EntryOf(*child), entry.item);
}

HTREEITEM TreeMirror::ShowWithAncestors(const browser::Node& node) {
  Entry& entry = EntryOf(node);
  if (!entry.item) {
    const browser::Node* parent = node.Parent();
    if (!parent || !ShowWithAncestors(*parent)) return nullptr;
    ShowChildren(EntryOf(*parent));
  }
  return entry.item;
}

// ---- TreeViewObserver ------------------------------------------------------------------

void TreeMirror::RedrawOffWhileHidden() {
  if (!m_RedrawOff && !::IsWindowVisible(m_Dialog)) {
    // A fill while hidden: the tree lays itself out once, when shown.
    ::SendMessageW(m_Tree, WM_SETREDRAW, FALSE, 0);
    m_RedrawOff = true;
  }
}

void TreeMirror::NodeAdded(const browser::Node& node) {
  if (!m_Tree) return;
  RedrawOffWhileHidden();
  if (m_Entries.size() < node.Index()) m_Entries.resize(node.Index());  // before any entry is held
  Entry& entry = m_Entries[node.Index() - 1];
  entry.item = nullptr;  // a new node in the place of one gone: nothing of it stays
  entry.childrenShown = false;
  entry.waiting.clear();
  Entry* parent = node.Parent() ? &EntryOf(*node.Parent()) : nullptr;
  if (!parent) {
    Show(node, entry, TVI_ROOT);
  } else if (parent->childrenShown) {
    Show(node, entry, parent->item);
  } else {
    parent->waiting.push_back(&node);
    if (parent->item && parent->waiting.size() == 1) {
      TVITEMW tv{};
      tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
      tv.hItem = parent->item;
      tv.cChildren = 1;
      ::SendMessageW(m_Tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    }
  }
}

void TreeMirror::NodeChanged(const browser::Node& node) {
  if (!m_Tree) return;
  Entry& entry = EntryOf(node);
  const HTREEITEM item = entry.item;
  if (!item) return;  // it shows as the model has it when it goes into the tree
  const ModelChange quiet(m_Programmatic);
  TVITEMW shown{};
  shown.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  shown.hItem = item;
  ::SendMessageW(m_Tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&shown));
  const int image = ImageIndex(node.Image());
  if (shown.iImage != image || shown.iSelectedImage != image) {
    shown.iImage = image;
    shown.iSelectedImage = image;
    ::SendMessageW(m_Tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&shown));
  }
  if (IsExpanded(item) != node.Expanded()) {
    if (node.Expanded()) ShowChildren(entry);
    ::SendMessageW(m_Tree, TVM_EXPAND, node.Expanded() ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(item));
  }
}

void TreeMirror::EnsureVisible(const browser::Node& node) {
  if (!m_Tree) return;
  const HTREEITEM item = ShowWithAncestors(node);
  if (!item) return;
  // The model opened the ancestors and raised their events already.
  const ModelChange quiet(m_Programmatic);
  ::SendMessageW(m_Tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
}

void TreeMirror::DropHighlightChanged(const browser::Node* node) {
  if (!m_Tree) return;
  const HTREEITEM item = node ? ShowWithAncestors(*node) : nullptr;
  const ModelChange quiet(m_Programmatic);
  ::SendMessageW(m_Tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
  // Some tree controls skip the change when the item is also the selected
  // one (or, to clear, when nothing is selected): the item states say it too.
  if (m_DropItem && m_DropItem != item) SetItemState(m_DropItem, 0, TVIS_DROPHILITED);
  if (item) SetItemState(item, TVIS_DROPHILITED, TVIS_DROPHILITED);
  m_DropItem = item;
}

void TreeMirror::Cleared() {
  if (!m_Tree) return;
  RedrawOffWhileHidden();
  // The model's nodes are gone: nothing may find them through an item from
  // here on, not even the notifications of the items' own deletion. The
  // next fill's nodes take the same indexes, so the entries stay, empty.
  for (Entry& entry : m_Entries) {
    entry.item = nullptr;
    entry.childrenShown = false;
    entry.waiting.clear();
  }
  m_NodeOf.clear();
  m_DropItem = nullptr;
  const ModelChange quiet(m_Programmatic);
  // Only the items shown so far are in the control: the fresh nodes go in
  // lazily again, as the first fill's did.
  ::SendMessageW(m_Tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

}  // namespace kdr::dialog::win32
