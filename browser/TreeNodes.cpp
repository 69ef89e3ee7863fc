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
std::size_t Node::TextAt(std::wstring_view key, std::wstring_view text) {
  return key.ends_with(text) ? key.size() - text.size() : key.size() + 1;
}

std::size_t Node::CharsFor(std::wstring_view key, std::wstring_view text) {
  return key.size() + 1 + (key.ends_with(text) ? 0 : text.size() + 1);
}

Node::Node(Nodes& owner, Node* parent, std::uint32_t index, std::wstring_view key, std::wstring_view text,
           std::int16_t image) noexcept
    : m_Owner(owner),
      m_Parent(parent),
      m_Index(index),
      m_KeySize(static_cast<std::uint32_t>(key.size())),
      m_TextAt(static_cast<std::uint32_t>(TextAt(key, text))),
      m_TextSize(static_cast<std::uint32_t>(text.size())),
      m_Image(image) {
  wchar_t* chars = Chars();
  key.copy(chars, key.size());
  chars[key.size()] = L'\0';
  if (m_TextAt == key.size() + 1) {
    text.copy(chars + m_TextAt, text.size());
    chars[m_TextAt + text.size()] = L'\0';
  }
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
  if (!m_LastParent || m_LastParent->Key() != relative) {
    Node* parent = Find(relative);
    if (!parent) ElementNotFound();
    m_LastParent = parent;
    m_LastParentHash = KeyIndex::HashOn(KeyIndex::kHashStart, parent->Key());
  }
  return Insert(m_LastParent, key, text, image);
}

// ---- The key index ---------------------------------------------------------

// FNV-1a of the lower-case characters at the width of size_t.
std::size_t Nodes::KeyIndex::HashOn(std::size_t state, std::wstring_view chars) {
  constexpr auto kPrime = static_cast<std::size_t>(sizeof(std::size_t) == 8 ? 1099511628211ull : 16777619ull);
  for (const wchar_t c : chars) {
    state ^= static_cast<std::size_t>(LowerChar(c));
    state *= kPrime;
  }
  return state;
}

namespace {

bool SameKey(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

}  // namespace

// The slot where the key is, or the free one where it would go.
std::size_t Nodes::KeyIndex::SlotOf(std::wstring_view key, std::size_t hash, const std::vector<Node*>& nodes) const {
  const std::size_t mask = m_Slots.size() - 1;
  const auto low = static_cast<std::uint32_t>(hash);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = m_Slots[at];
    // The hash first: a slot of another key costs no visit to its node.
    if (slot.index == 0 || (slot.hash == low && SameKey(key, nodes[slot.index - 1]->Key()))) return at;
  }
}

void Nodes::KeyIndex::Prefetch(std::size_t hash) const {
#if defined(__GNUC__)
  __builtin_prefetch(&m_Slots[hash & (m_Slots.size() - 1)]);
#else
  (void)hash;
#endif
}

void Nodes::KeyIndex::MakeRoomForOne() {
  if ((m_Used + 1) * 2 <= m_Slots.size()) return;  // at most half full: probes stay short
  std::vector<Slot> grown(m_Slots.empty() ? 64 : m_Slots.size() * 2);
  const std::size_t mask = grown.size() - 1;
  for (const Slot& slot : m_Slots) {
    if (slot.index == 0) continue;
    std::size_t at = slot.hash & mask;
    while (grown[at].index != 0) at = (at + 1) & mask;
    grown[at] = slot;
  }
  m_Slots.swap(grown);
}

void Nodes::KeyIndex::Insert(std::size_t at, std::size_t hash, const Node& node) {
  m_Slots[at] = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(node.Index())};
  ++m_Used;
}

void Nodes::KeyIndex::Clear() {
  std::fill(m_Slots.begin(), m_Slots.end(), Slot{});
  m_Used = 0;
}

static_assert(std::is_trivially_destructible_v<Node>, "a clear frees no node one by one");

// ---- The arena ---------------------------------------------------------------

void* Nodes::Arena::Take(std::size_t bytes) {
  bytes = (bytes + alignof(Node) - 1) / alignof(Node) * alignof(Node);
  // A block too small for this one stays for the smaller ones of later fills.
  while (m_Block < m_Blocks.size() && m_Blocks[m_Block].bytes - m_Used < bytes) {
    ++m_Block;
    m_Used = 0;
  }
  if (m_Block == m_Blocks.size()) {
    const std::size_t next = std::clamp(m_Total / 8, kFirstBlockBytes, kLastBlockBytes);
    const std::size_t size = std::max(next, bytes);
    const std::size_t units = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    m_Blocks.reserve(m_Blocks.size() + 1);  // before the block, which would leak otherwise
    m_Blocks.push_back({std::make_unique_for_overwrite<std::max_align_t[]>(units), units * sizeof(std::max_align_t)});
    m_Total += m_Blocks.back().bytes;
    m_Used = 0;
  }
  void* at = reinterpret_cast<std::byte*>(m_Blocks[m_Block].memory.get()) + m_Used;
  m_Used += bytes;
  return at;
}

void Nodes::Arena::Reset() { Rewind({}); }

void Nodes::Arena::Rewind(Mark mark) {
  m_Block = mark.block;
  m_Used = mark.used;
}

// ---- Nodes ------------------------------------------------------------------

Node* Nodes::Find(std::wstring_view key) {
  if (key.empty() || m_ByKey.Empty()) return nullptr;
  return m_ByKey.At(m_ByKey.SlotOf(key, KeyIndex::Hash(key), m_Nodes), m_Nodes);
}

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
  m_LastParentHash = 0;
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
  // A key that is its parent's and a name, as a folder's items are, is
  // hashed on from the parent's: only the name's characters are read.
  std::size_t hash = 0;
  if (keyed) {
    const std::wstring_view above = parent == m_LastParent && parent ? parent->Key() : std::wstring_view();
    const bool below =
        !above.empty() && key.size() > above.size() && key[above.size()] == L'\\' && key.starts_with(above);
    hash = KeyIndex::Finish(below ? KeyIndex::HashOn(m_LastParentHash, key.substr(above.size()))
                                  : KeyIndex::HashOn(KeyIndex::kHashStart, key));
  }
  // Everything that can fail comes before the node counts, so a failing add
  // leaves no trace (at most room the next add takes).
  if (keyed) {
    m_ByKey.MakeRoomForOne();
    m_ByKey.Prefetch(hash);
  }
  if (m_Nodes.size() == m_Nodes.capacity()) m_Nodes.reserve(std::max<std::size_t>(64, m_Nodes.capacity() * 2));
  // The node is made before its key is looked up, while the index's memory
  // comes in; a duplicate gives its memory back.
  const Arena::Mark mark = m_Memory.Here();
  void* memory = m_Memory.Take(sizeof(Node) + Node::CharsFor(key, text) * sizeof(wchar_t));
  const auto index = static_cast<std::uint32_t>(m_Nodes.size() + 1);
  Node* node = new (memory) Node(*this, parent, index, key, text, image);
  if (keyed) {
    const std::size_t slot = m_ByKey.SlotOf(key, hash, m_Nodes);
    if (m_ByKey.At(slot, m_Nodes)) {
      m_Memory.Rewind(mark);
      KeyNotUnique();
    }
    m_ByKey.Insert(slot, hash, *node);
  }
  m_Nodes.push_back(node);
  if (m_View) m_View->NodeAdded(*node);
  return *node;
}

}  // namespace kdr::browser
