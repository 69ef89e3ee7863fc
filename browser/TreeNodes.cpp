// The template tree's node model: adding, finding and opening nodes.
#include "browser/TreeNodes.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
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
    const KeyIndex::Look parent = relative.empty() ? KeyIndex::Look() : LookUp(relative);
    if (!parent.found) ElementNotFound();
    m_LastParent = parent.found;
    m_LastParent->KeyInto(m_LastParentKey);  // in the room the last one left
    m_LastParentHash = parent.keyState;      // the key's, as case is folded
    m_LastParentGroup = KeyIndex::kNoGroup;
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

std::size_t Nodes::KeyIndex::FolderSize(std::wstring_view key) {
  const std::size_t last = key.rfind(L'\\');
  return last == std::wstring_view::npos ? 0 : last;
}

// The group of the folder part, or none.
std::uint32_t Nodes::KeyIndex::GroupOf(std::wstring_view key, std::size_t folderSize, std::size_t folderHash,
                                       const std::vector<Node*>& nodes) const {
  if (m_Top.empty()) return kNoGroup;
  const std::size_t mask = m_Top.size() - 1;
  const auto low = static_cast<std::uint32_t>(folderHash);
  const std::wstring_view folder = key.substr(0, folderSize);
  for (std::size_t at = folderHash & mask;; at = (at + 1) & mask) {
    const Slot& slot = m_Top[at];
    if (slot.index == 0) return kNoGroup;
    if (slot.hash != low) continue;  // another folder part: its group is not visited
    const Group& group = m_Groups[slot.index - 1];
    if (group.folderSize == folderSize && nodes[group.node - 1]->KeyBeginsWith(folder)) {
      return slot.index - 1;
    }
  }
}

Nodes::KeyIndex::Look Nodes::KeyIndex::Find(std::wstring_view key, std::size_t folderSize, std::size_t folderState,
                                            std::uint32_t group, const std::vector<Node*>& nodes) const {
  Look look;
  look.folderSize = folderSize;
  look.folderHash = Finish(folderState);
  look.keyState = HashOn(folderState, key.substr(folderSize));
  look.keyHash = Finish(look.keyState);
  look.group = group != kNoGroup ? group : GroupOf(key, folderSize, look.folderHash, nodes);
  if (look.group == kNoGroup) return look;
  const Group& in = m_Groups[look.group];
  const std::size_t mask = in.capacity - 1;
  const auto low = static_cast<std::uint32_t>(look.keyHash);
  for (std::size_t at = look.keyHash & mask;; at = (at + 1) & mask) {
    const Slot& slot = in.slots[at];
    if (slot.index == 0) {
      look.slot = at;
      return look;
    }
    // The hash first: a slot of another key costs no visit to its node.
    if (slot.hash == low && nodes[slot.index - 1]->KeyIs(key)) {
      look.slot = at;
      look.found = nodes[slot.index - 1];
      return look;
    }
  }
}

// The free slot where a probe for the hash ends, in a table with room.
std::size_t Nodes::KeyIndex::FreeSlot(const Slot* slots, std::size_t count, std::size_t hash) {
  const std::size_t mask = count - 1;
  std::size_t at = hash & mask;
  while (slots[at].index != 0) at = (at + 1) & mask;
  return at;
}

// Every used slot of one table into another, larger and empty.
void Nodes::KeyIndex::Rehash(const Slot* from, std::size_t fromCount, Slot* to, std::size_t toCount) {
  for (std::size_t i = 0; i < fromCount; ++i) {
    if (from[i].index != 0) to[FreeSlot(to, toCount, from[i].hash)] = from[i];
  }
}

Nodes::KeyIndex::Slot* Nodes::KeyIndex::TakeSlots(Arena& memory, std::size_t count) {
  auto* slots = static_cast<Slot*>(memory.Take(count * sizeof(Slot)));
  std::uninitialized_fill_n(slots, count, Slot{});
  return slots;
}

void Nodes::KeyIndex::MakeRoomFor(Look& look, Arena& memory) {
  if (look.group == kNoGroup) {
    // A new group: room at the top and among the groups first, then its
    // table; it is entered when the key is.
    if ((m_TopUsed + 1) * 2 > m_Top.size()) {
      std::vector<Slot> grown(m_Top.empty() ? 64 : m_Top.size() * 2);
      Rehash(m_Top.data(), m_Top.size(), grown.data(), grown.size());
      m_Top.swap(grown);
    }
    if (m_Groups.size() == m_Groups.capacity()) m_Groups.reserve(std::max<std::size_t>(64, m_Groups.size() * 2));
    look.newSlots = TakeSlots(memory, kFirstGroupSlots);
    look.slot = look.keyHash & (kFirstGroupSlots - 1);
    return;
  }
  Group& group = m_Groups[look.group];
  if ((group.used + 1) * 4 <= group.capacity * 3) return;  // at most three quarters full: probes stay in few lines
  // A larger table for the group; the smaller one stays unused till the
  // clear.
  const std::size_t capacity = std::size_t{group.capacity} * 2;
  Slot* slots = TakeSlots(memory, capacity);
  Rehash(group.slots, group.capacity, slots, capacity);
  group.slots = slots;
  group.capacity = static_cast<std::uint32_t>(capacity);
  look.slot = FreeSlot(slots, capacity, look.keyHash);
}

void Nodes::KeyIndex::Insert(Look& look, const Node& node) {
  const auto index = static_cast<std::uint32_t>(node.Index());
  if (look.group == kNoGroup) {
    look.group = static_cast<std::uint32_t>(m_Groups.size());
    m_Groups.push_back({look.newSlots, kFirstGroupSlots, 0, index, static_cast<std::uint32_t>(look.folderSize)});
    m_Top[FreeSlot(m_Top.data(), m_Top.size(), look.folderHash)] = {static_cast<std::uint32_t>(look.folderHash),
                                                                    look.group + 1};
    ++m_TopUsed;
  }
  Group& group = m_Groups[look.group];
  group.slots[look.slot] = {static_cast<std::uint32_t>(look.keyHash), index};
  ++group.used;
}

void Nodes::KeyIndex::Clear() {
  std::fill(m_Top.begin(), m_Top.end(), Slot{});
  m_TopUsed = 0;
  m_Groups.clear();  // keeps its room; the tables went with the nodes' memory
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

void Nodes::Arena::Reset() {
  m_Block = 0;
  m_Used = 0;
}

// ---- Nodes ------------------------------------------------------------------

Nodes::KeyIndex::Look Nodes::LookUp(std::wstring_view key) const {
  const std::size_t folderSize = KeyIndex::FolderSize(key);
  return m_ByKey.Find(key, folderSize, KeyIndex::HashOn(KeyIndex::kHashStart, key.substr(0, folderSize)),
                      KeyIndex::kNoGroup, m_Nodes);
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
  m_LastParentGroup = KeyIndex::kNoGroup;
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
  KeyIndex::Look look;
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
