// The node model's key index: hashing, looking up and making room.
#include "browser/NodeKeyIndex.h"

#include <algorithm>
#include <memory>

#include "base/Text.h"
#include "browser/NodeArena.h"
#include "browser/TreeNodes.h"

namespace kdr::browser {

// FNV-1a of the lower-case characters at the width of size_t.
std::size_t NodeKeyIndex::HashOn(std::size_t state, std::wstring_view chars) {
  constexpr auto kPrime = static_cast<std::size_t>(sizeof(std::size_t) == 8 ? 1099511628211ull : 16777619ull);
  for (const wchar_t c : chars) {
    state ^= static_cast<std::size_t>(LowerChar(c));
    state *= kPrime;
  }
  return state;
}

std::size_t NodeKeyIndex::FolderSize(std::wstring_view key) {
  const std::size_t last = key.rfind(L'\\');
  return last == std::wstring_view::npos ? 0 : last;
}

// The group of the folder part, or none.
std::uint32_t NodeKeyIndex::GroupOf(std::wstring_view key, std::size_t folderSize, std::size_t folderHash,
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

NodeKeyIndex::Look NodeKeyIndex::Find(std::wstring_view key, std::size_t folderSize, std::size_t folderState,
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
std::size_t NodeKeyIndex::FreeSlot(const Slot* slots, std::size_t count, std::size_t hash) {
  const std::size_t mask = count - 1;
  std::size_t at = hash & mask;
  while (slots[at].index != 0) at = (at + 1) & mask;
  return at;
}

// Every used slot of one table into another, larger and empty.
void NodeKeyIndex::Rehash(const Slot* from, std::size_t fromCount, Slot* to, std::size_t toCount) {
  for (std::size_t i = 0; i < fromCount; ++i) {
    if (from[i].index != 0) to[FreeSlot(to, toCount, from[i].hash)] = from[i];
  }
}

NodeKeyIndex::Slot* NodeKeyIndex::TakeSlots(NodeArena& memory, std::size_t count) {
  auto* slots = static_cast<Slot*>(memory.Take(count * sizeof(Slot)));
  std::uninitialized_fill_n(slots, count, Slot{});
  return slots;
}

void NodeKeyIndex::MakeRoomFor(Look& look, NodeArena& memory) {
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

void NodeKeyIndex::Insert(Look& look, const Node& node) {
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

void NodeKeyIndex::Clear() {
  std::fill(m_Top.begin(), m_Top.end(), Slot{});
  m_TopUsed = 0;
  m_Groups.clear();  // keeps its room; the tables went with the nodes' memory
}

}  // namespace kdr::browser
