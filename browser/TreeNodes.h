// The template tree's node model: the tree control's nodes as the component's
// own data, with key lookup by hash (a 100,000-node tree stays fast, and so
// does filling it again). A view (the real tree control on Windows) mirrors
// every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/NonCopyable.h"
#include "browser/NodeArena.h"
#include "browser/NodeKeyIndex.h"

namespace kdr::browser {

inline constexpr std::int16_t kImageClosedFolder = 1;
inline constexpr std::int16_t kImageOpenFolder = 2;
inline constexpr std::int16_t kImageTemplate = 3;

class Nodes;

// A node and its texts lie together in the model's memory, each text ended
// by a NUL (for the platform's calls). A key that is its parent's, a "\" and
// the node's text (a folder's or a template's, as the walker reports them) is
// kept as the text alone and made whole when asked; a text that otherwise
// ends the key is the key's own end.
class Node {
 public:
  std::wstring Key() const;               // as given
  void KeyInto(std::wstring& key) const;  // the same, in the room key has
  std::size_t KeySize() const { return m_KeySize; }
  // Whether the key is this one, or begins with these characters, without
  // regard to case; without making the key.
  bool KeyIs(std::wstring_view key) const { return key.size() == m_KeySize && KeyBeginsWith(key); }
  bool KeyBeginsWith(std::wstring_view chars) const;
  std::wstring_view Text() const { return {Chars() + m_TextAt, m_TextSize}; }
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

  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

 private:
  friend class Nodes;
  // Where the text begins among the characters, and how many characters
  // the node needs, NULs included; sharesKey: the key is the parent's, a
  // "\" and the text.
  static std::size_t TextAt(std::wstring_view key, std::wstring_view text, bool sharesKey);
  static std::size_t CharsFor(std::wstring_view key, std::wstring_view text, bool sharesKey);
  // Copies the texts into the characters that follow the node.
  Node(Nodes& owner, Node* parent, std::uint32_t index, std::wstring_view key, std::wstring_view text,
       std::int16_t image, bool sharesKey) noexcept;
  const wchar_t* Chars() const { return reinterpret_cast<const wchar_t*>(this + 1); }
  wchar_t* Chars() { return reinterpret_cast<wchar_t*>(this + 1); }
  // The key kept among the characters (of the first node up that keeps its own).
  std::wstring_view OwnKey() const { return {Chars(), m_KeySize}; }

  Nodes& m_Owner;
  Node* m_Parent;
  std::uint32_t m_Index;
  std::uint32_t m_KeySize;
  std::uint32_t m_TextAt;
  std::uint32_t m_TextSize;
  std::int16_t m_Image;
  bool m_Expanded = false;
  bool m_SharesKey;
};

// What the view of the tree is told; all calls come after the model changed.
class TreeViewObserver : public NonCopyable {
 public:
  virtual ~TreeViewObserver() = default;
  virtual void NodeAdded(const Node& node) = 0;
  virtual void NodeChanged(const Node& node) = 0;  // image or expanded
  virtual void EnsureVisible(const Node& node) = 0;
  virtual void DropHighlightChanged(const Node* node) = 0;
  virtual void Cleared() = 0;  // every node went, the drop highlight with them
};

// The tree's events, as the dialog handles them.
class TreeEvents : public NonCopyable {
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
  Node& Add(std::wstring_view key, std::wstring_view text, std::int16_t image);
  // The last child of the node whose key is relative. Throws 35601 when no
  // node has that key, 35602 when the key is present; only Child is supported.
  Node& Add(std::wstring_view relative, Relationship relationship, std::wstring_view key, std::wstring_view text,
            std::int16_t image);

  Node* Find(std::wstring_view key);  // null when none; case-insensitive
  Node& Item(std::size_t index);      // from 1; throws Failure 35600 out of range
  std::size_t Count() const { return m_Nodes.size(); }

  Node* DropHighlight() const { return m_DropHighlight; }
  void SetDropHighlight(Node* node);
  // Removes every node, so that the next fill starts the tree afresh; every
  // reference to a node goes with it. Raises no event. The nodes' memory is
  // kept for the next fill's nodes, which are mostly the same again.
  void Clear();

  // Index order.
  class Iterator {
   public:
    explicit Iterator(Node* const* at) : m_At(at) {}
    Node& operator*() const { return **m_At; }
    Node* operator->() const { return *m_At; }
    Iterator& operator++() {
      ++m_At;
      return *this;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    Node* const* m_At;
  };
  Iterator begin() const { return Iterator(m_Nodes.data()); }
  Iterator end() const { return Iterator(m_Nodes.data() + m_Nodes.size()); }

 private:
  friend class Node;
  Node& Insert(Node* parent, std::wstring_view key, std::wstring_view text, std::int16_t image);

  // A key looked up from scratch.
  NodeKeyIndex::Look LookUp(std::wstring_view key) const;

  TreeViewObserver* m_View;
  TreeEvents* m_Events;
  NodeArena m_Memory;                                        // the nodes with their texts, and the key index's tables
  std::vector<Node*> m_Nodes;                                // by index
  NodeKeyIndex m_ByKey;                                      // the keyed nodes
  Node* m_LastParent = nullptr;                              // the walker adds a folder's items one after another
  std::wstring m_LastParentKey;                              // its key, made once
  std::size_t m_LastParentHash = 0;                          // its key's unfinished hash
  std::uint32_t m_LastParentGroup = NodeKeyIndex::kNoGroup;  // the group of its items' keys, once known
  Node* m_DropHighlight = nullptr;
};

}  // namespace kdr::browser
