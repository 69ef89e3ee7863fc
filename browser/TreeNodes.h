// The template tree's node model: the tree control's nodes as the component's
// own data, with key lookup by hash (a 100,000-node tree stays fast). A view
// (the real tree control on Windows) mirrors every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

namespace kdr::browser {

inline constexpr std::int16_t kImageClosedFolder = 1;
inline constexpr std::int16_t kImageOpenFolder = 2;
inline constexpr std::int16_t kImageTemplate = 3;

class Nodes;

class Node {
 public:
  const std::wstring& Key() const { return key_; }
  const std::wstring& Text() const { return text_; }
  std::int16_t Image() const { return image_; }
  void SetImage(std::int16_t image);
  bool Expanded() const { return expanded_; }
  // Sets the flag and tells the view; raises no event (code changes don't).
  void SetExpanded(bool expanded);
  Node* Parent() const { return parent_; }
  Node& Root();
  std::size_t Index() const { return index_; }  // from 1, order of addition
  // Opens every collapsed ancestor, top down, raising Expand for each within
  // the call, then has the view scroll to the node.
  void EnsureVisible();

  // Internal to the model (public for the deque's construction).
  Node(Nodes& owner, Node* parent, std::size_t index, std::wstring key, std::wstring text, std::int16_t image);

 private:
  friend class Nodes;
  Nodes& owner_;
  Node* parent_;
  std::size_t index_;
  std::wstring key_;
  std::wstring text_;
  std::int16_t image_;
  bool expanded_ = false;
};

// What the view of the tree is told; all calls come after the model changed.
class TreeViewObserver {
 public:
  virtual ~TreeViewObserver() = default;
  virtual void NodeAdded(const Node& node) = 0;
  virtual void NodeChanged(const Node& node) = 0;  // image or expanded
  virtual void EnsureVisible(const Node& node) = 0;
  virtual void DropHighlightChanged(const Node* node) = 0;
};

// The tree's events, as the dialog handles them.
class TreeEvents {
 public:
  virtual ~TreeEvents() = default;
  virtual void TreeView1_Collapse(Node& node) = 0;
  virtual void TreeView1_Expand(Node& node) = 0;
  virtual void TreeView1_NodeClick(Node& node) = 0;
  virtual void TreeView1_DblClick() = 0;
  virtual void TreeView1_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) = 0;
};

enum class Relationship : std::int16_t { First = 0, Last = 1, Next = 2, Previous = 3, Child = 4 };

// All nodes of one tree, in order of addition. Node references stay valid for
// the life of the collection. Keys are compared without regard to case (they
// are Windows paths); an empty key is no key and is never a duplicate.
class Nodes {
 public:
  Nodes(TreeViewObserver* view, TreeEvents* events) : view_(view), events_(events) {}
  Nodes(const Nodes&) = delete;
  Nodes& operator=(const Nodes&) = delete;

  // A new root, after the roots present. Throws Failure 35602 when the key is present.
  Node& Add(const std::wstring& key, const std::wstring& text, std::int16_t image);
  // The last child of the node whose key is relative. Throws 35601 when no
  // node has that key, 35602 when the key is present; only Child is supported.
  Node& Add(const std::wstring& relative, Relationship relationship, const std::wstring& key,
            const std::wstring& text, std::int16_t image);

  Node* Find(const std::wstring& key);  // null when none; case-insensitive
  Node& Item(std::size_t index);        // from 1; throws Failure 35600 out of range
  std::size_t Count() const { return nodes_.size(); }

  Node* DropHighlight() const { return dropHighlight_; }
  void SetDropHighlight(Node* node);

  auto begin() { return nodes_.begin(); }  // Index order
  auto end() { return nodes_.end(); }

 private:
  friend class Node;
  Node& Insert(Node* parent, const std::wstring& key, const std::wstring& text, std::int16_t image);

  TreeViewObserver* view_;
  TreeEvents* events_;
  std::deque<Node> nodes_;
  std::unordered_map<std::wstring, Node*> byKey_;  // folded keys
  Node* dropHighlight_ = nullptr;
};

}  // namespace kdr::browser
