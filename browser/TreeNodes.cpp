// The template tree's node model: adding, finding and opening nodes.
#include "browser/TreeNodes.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"

namespace kdr::browser {
namespace {

// The tree control's own failure numbers and texts, which callers may show.

[[noreturn]] void KeyNotUnique() { Raise(err::kKeyNotUnique); }
[[noreturn]] void ElementNotFound() { Raise(err::kElementNotFound); }

}  // namespace

// ---- Node -------------------------------------------------------------------

// A text that the key ends with is kept as the key's end, NUL and all.
std::size_t Node::TextAt(std::wstring_view key, std::wstring_view text, bool sharesKey) {
  if (sharesKey) return 0;
  return key.ends_with(text) ? key.size() - text.size() : key.size() + 1;
}

std::size_t Node::CharsFor(std::wstring_view key, std::wstring_view text, bool sharesKey) {
  if (sharesKey) return text.size() + 1;
  return key.size() + 1 + (key.ends_with(text) ? 0 : text.size() + 1);
}

Node::Node(Nodes& owner, Node* parent, std::uint32_t index, std::wstring_view key, std::wstring_view text,
           std::int16_t image, bool sharesKey) noexcept
    : m_Owner(owner),
      m_Parent(parent),
      m_Index(index),
      m_KeySize(static_cast<std::uint32_t>(key.size())),
      m_TextAt(static_cast<std::uint32_t>(TextAt(key, text, sharesKey))),
      m_TextSize(static_cast<std::uint32_t>(text.size())),
      m_Image(image),
      m_SharesKey(sharesKey) {
  wchar_t* chars = Chars();
  if (!sharesKey) {
    key.copy(chars, key.size());
    chars[key.size()] = L'\0';
    if (m_TextAt != key.size() + 1) return;  // the key's end
  }
  text.copy(chars + m_TextAt, text.size());
  chars[m_TextAt + text.size()] = L'\0';
}

std::wstring Node::Key() const {
  std::wstring key;
  KeyInto(key);
  return key;
}

void Node::KeyInto(std::wstring& key) const {
  key.resize(m_KeySize);
  std::size_t end = key.size();
  const Node* node = this;
  for (; node->m_SharesKey; node = node->m_Parent) {
    const std::wstring_view text = node->Text();
    end -= text.size();
    text.copy(key.data() + end, text.size());
    key[--end] = L'\\';
  }
  node->OwnKey().copy(key.data(), end);
}

bool Node::KeyBeginsWith(std::wstring_view chars) const {
  if (chars.size() > m_KeySize) return false;
  const Node* node = this;
  for (; node->m_SharesKey; node = node->m_Parent) {
    // The parent's key, a "\" and the text: what chars has of the last two.
    const std::size_t above = node->m_KeySize - node->m_TextSize - 1;
    if (chars.size() <= above) continue;
    if (chars[above] != L'\\' ||
        !EqualsNoCase(chars.substr(above + 1), node->Text().substr(0, chars.size() - above - 1))) {
      return false;
    }
    chars = chars.substr(0, above);
  }
  return EqualsNoCase(chars, node->OwnKey().substr(0, chars.size()));
}

void Node::SetImage(std::int16_t image) {
  m_Image = image;
  if (m_Owner.m_View) m_Owner.m_View->NodeChanged(*this);
}

void Node::SetExpanded(bool expanded) {
  m_Expanded = expanded;
  if (m_Owner.m_View) m_Owner.m_View->NodeChanged(*this);
}

Node& Node::Root() {
  Node* node = this;
  while (node->m_Parent) node = node->m_Parent;
  return *node;
}

void Node::EnsureVisible() {
  std::vector<Node*> ancestors;
  for (Node* up = m_Parent; up; up = up->m_Parent) ancestors.push_back(up);
  // Top down, as the control opens them: each Expand handler sees its
  // ancestors already open.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    Node& ancestor = **it;
    if (ancestor.m_Expanded) continue;
    ancestor.SetExpanded(true);
    if (m_Owner.m_Events) m_Owner.m_Events->TreeView1_Expand(ancestor);
  }
  if (m_Owner.m_View) m_Owner.m_View->EnsureVisible(*this);
}

Node& Nodes::Add(std::wstring_view key, std::wstring_view text, std::int16_t image) {
  return Insert(nullptr, key, text, image);
}

Node& Nodes::Add(std::wstring_view relative, Relationship relationship, std::wstring_view key, std::wstring_view text,
                 std::int16_t image) {
  if (relationship != Relationship::Child) {
    Raise(err::kInvalidProcedureCall);
  }
  // The same relative as the add before (a folder's items come together):
  // the same node, as keys are unique.
  if (!m_LastParent || m_LastParentKey != relative) {
    const NodeKeyIndex::Look parent = relative.empty() ? NodeKeyIndex::Look() : LookUp(relative);
    if (!parent.found) ElementNotFound();
    m_LastParent = parent.found;
    m_LastParent->KeyInto(m_LastParentKey);  // in the room the last one left
    m_LastParentHash = parent.keyState;      // the key's, as case is folded
    m_LastParentGroup = NodeKeyIndex::kNoGroup;
  }
  return Insert(m_LastParent, key, text, image);
}

static_assert(std::is_trivially_destructible_v<Node>, "a clear frees no node one by one");

// ---- Nodes ------------------------------------------------------------------

NodeKeyIndex::Look Nodes::LookUp(std::wstring_view key) const {
  const std::size_t folderSize = NodeKeyIndex::FolderSize(key);
  return m_ByKey.Find(key, folderSize, NodeKeyIndex::HashOn(NodeKeyIndex::kHashStart, key.substr(0, folderSize)),
                      NodeKeyIndex::kNoGroup, m_Nodes);
}

Node* Nodes::Find(std::wstring_view key) { return key.empty() ? nullptr : LookUp(key).found; }

Node& Nodes::Item(std::size_t index) {
  if (index < 1 || index > m_Nodes.size()) Raise(err::kIndexOutOfBounds);
  return *m_Nodes[index - 1];
}

void Nodes::SetDropHighlight(Node* node) {
  m_DropHighlight = node;
  if (m_View) m_View->DropHighlightChanged(node);
}

void Nodes::Clear() {
  if (m_Nodes.empty()) return;
  m_DropHighlight = nullptr;
  m_LastParent = nullptr;
  m_LastParentKey.clear();
  m_LastParentHash = 0;
  m_LastParentGroup = NodeKeyIndex::kNoGroup;
  m_ByKey.Clear();
  m_Nodes.clear();   // keeps its room
  m_Memory.Reset();  // Nodes need no destructor: their memory is all there is
  if (m_View) m_View->Cleared();
}

Node& Nodes::Insert(Node* parent, std::wstring_view key, std::wstring_view text, std::int16_t image) {
  // Sizes are kept in 32 bits; no tree control holds such a text or count.
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max() / 4;
  if (key.size() > kLimit || text.size() > kLimit || m_Nodes.size() >= kLimit) Raise(err::kOutOfMemory);
  const bool keyed = !key.empty();
  // Everything that can fail comes before the node counts, so a failing add
  // leaves no trace (at most room the next add takes).
  NodeKeyIndex::Look look;
  bool ofLastParent = false;
  bool sharesKey = false;
  if (keyed) {
    // A key that is its parent's and a name, as a folder's items are, is
    // hashed on from the parent's (only the name's characters are read),
    // in the parent's group once that is known; when the name is the text,
    // the node keeps the text alone.
    const std::wstring_view above = parent == m_LastParent && parent ? m_LastParentKey : std::wstring_view();
    ofLastParent = !above.empty() && key.size() > above.size() && key[above.size()] == L'\\' &&
                   key.starts_with(above) && key.find(L'\\', above.size() + 1) == std::wstring_view::npos;
    sharesKey = ofLastParent && key.size() == above.size() + 1 + text.size() && key.ends_with(text);
    look = ofLastParent ? m_ByKey.Find(key, above.size(), m_LastParentHash, m_LastParentGroup, m_Nodes) : LookUp(key);
    if (look.found) KeyNotUnique();
    m_ByKey.MakeRoomFor(look, m_Memory);
  }
  if (m_Nodes.size() == m_Nodes.capacity()) m_Nodes.reserve(std::max<std::size_t>(64, m_Nodes.capacity() * 2));
  void* memory = m_Memory.Take(sizeof(Node) + Node::CharsFor(key, text, sharesKey) * sizeof(wchar_t));
  const auto index = static_cast<std::uint32_t>(m_Nodes.size() + 1);
  Node* node = new (memory) Node(*this, parent, index, key, text, image, sharesKey);
  if (keyed) {
    m_ByKey.Insert(look, *node);
    if (ofLastParent) m_LastParentGroup = look.group;
  }
  m_Nodes.push_back(node);
  if (m_View) m_View->NodeAdded(*node);
  return *node;
}

}  // namespace kdr::browser
