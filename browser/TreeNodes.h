// The template tree's node model: the tree control's nodes as the component's
// own data, with key lookup by hash (a 100,000-node tree stays fast, and so
// does filling it again). A view (the real tree control on Windows) mirrors
// every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kdr::browser {

inline constexpr std::int16_t kImageClosedFolder = 1;
inline constexpr std::int16_t kImageOpenFolder = 2;
inline constexpr std::int16_t kImageTemplate = 3;

class Nodes;

class Node {
 public:
  const std::wstring& Key() const { return m_Key; }
  const std::wstring& Text() const { return m_Text; }
  std::int16_t Image() const { return m_Image; }
  void SetImage(std::int16_t image);
  bool Expanded() const { return m_Expanded; }
  // Sets the flag and tells the view; raises no event (code changes don't).
  void SetExpanded(bool expanded);
  Node* Parent() const { return m_Parent; }
  Node& Root();
  std::size_t Index() const { return m_Index; }  // from 1, order of addition
  // Opens every collapsed ancestor, top down, raising Expand for each within
  // the call, then has the view scroll to the node.
  void EnsureVisible();

  // Internal to the model (public for the deque's construction).
  Node(Nodes& owner, Node* parent, std::size_t index, std::wstring key, std::wstring text, std::int16_t image);

 private:
  friend class Nodes;
  // Made over as a new node, keeping the memory of its texts.
  void Renew(Node* parent, std::size_t index, const std::wstring& key, const std::wstring& text, std::int16_t image);
  Nodes& m_Owner;
  Node* m_Parent;
  std::size_t m_Index;
  std::size_t m_KeyHash = 0;  // of the key without regard to case, once indexed
  std::wstring m_Key;
  std::wstring m_Text;
  std::int16_t m_Image;
  bool m_Expanded = false;
};

// What the view of the tree is told; all calls come after the model changed.
class TreeViewObserver {
 public:
  virtual ~TreeViewObserver() = default;
  virtual void NodeAdded(const Node& node) = 0;
  virtual void NodeChanged(const Node& node) = 0;  // image or expanded
  virtual void EnsureVisible(const Node& node) = 0;
  virtual void DropHighlightChanged(const Node* node) = 0;
  virtual void Cleared() = 0;  // every node went, the drop highlight with them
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

// All nodes of one tree, in order of addition. Node references stay valid
// until the collection is cleared. Keys are compared without regard to case
// (they are Windows paths); an empty key is no key and is never a duplicate.
class Nodes {
 public:
  Nodes(TreeViewObserver* view, TreeEvents* events) : m_View(view), m_Events(events) {}
  Nodes(const Nodes&) = delete;
  Nodes& operator=(const Nodes&) = delete;

  // A new root, after the roots present. Throws Failure 35602 when the key is present.
  Node& Add(const std::wstring& key, const std::wstring& text, std::int16_t image);
  // The last child of the node whose key is relative. Throws 35601 when no
  // node has that key, 35602 when the key is present; only Child is supported.
  Node& Add(const std::wstring& relative, Relationship relationship, const std::wstring& key, const std::wstring& text,
            std::int16_t image);

  Node* Find(std::wstring_view key);  // null when none; case-insensitive
  Node& Item(std::size_t index);      // from 1; throws Failure 35600 out of range
  std::size_t Count() const { return m_Count; }

  Node* DropHighlight() const { return m_DropHighlight; }
  void SetDropHighlight(Node* node);
  // Removes every node, so that the next fill starts the tree afresh; every
  // reference to a node goes with it. Raises no event. The nodes' memory is
  // kept for the next fill's nodes, which are mostly the same again.
  void Clear();

  auto begin() { return m_Nodes.begin(); }  // Index order
  auto end() { return m_Nodes.begin() + static_cast<std::ptrdiff_t>(m_Count); }

 private:
  friend class Node;
  Node& Insert(Node* parent, const std::wstring& key, const std::wstring& text, std::int16_t image);

  // The keyed nodes by key, without regard to case. Open addressing: once
  // the table has grown, neither a fill nor a clear allocates or frees.
  class KeyIndex {
   public:
    static std::size_t Hash(std::wstring_view key);
    Node* Find(std::wstring_view key, std::size_t hash) const;
    void Insert(Node& node);  // a key not in the index yet; throws for want of memory
    void Clear();

   private:
    void Grow();
    std::vector<Node*> m_Slots;  // null where free; a power of two of them
    std::size_t m_Used = 0;
  };

  TreeViewObserver* m_View;
  TreeEvents* m_Events;
  std::deque<Node> m_Nodes;  // the first m_Count are the tree's; the rest wait to be renewed
  std::size_t m_Count = 0;
  KeyIndex m_ByKey;
  Node* m_DropHighlight = nullptr;
};

}  // namespace kdr::browser
