// The node model's keyed nodes by key, without regard to case, on two
// levels: a key's folder part (all before its last "\") picks a group, and
// the group holds the keys of that folder part. A folder's items, added one
// after another, then look in one small table that stays in the cache however
// large the tree grows. Open addressing on both levels; the groups' tables
// lie among the nodes, so that a clear keeps them too and, once grown,
// neither a fill nor a clear allocates or frees anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kdr::browser {

class Node;
class NodeArena;

class NodeKeyIndex {
  struct Slot;

 public:
  // The hash of characters is HashOn(kHashStart, them), finished; the
  // hash of a text that begins with another goes on from that one's
  // unfinished hash.
  static constexpr auto kHashStart =
      static_cast<std::size_t>(sizeof(std::size_t) == 8 ? 14695981039346656037ull : 2166136261ull);
  static std::size_t HashOn(std::size_t state, std::wstring_view chars);
  // The high bits folded into the low ones that pick the slot.
  static std::size_t Finish(std::size_t state) { return state ^ (state >> (sizeof(std::size_t) * 4)); }
  // Where a key's folder part ends: at its last "\", 0 when it has none.
  static std::size_t FolderSize(std::wstring_view key);

  static constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;
  // A key looked up: where it is, or where it would go.
  struct Look {
    std::size_t folderSize = 0;
    std::size_t folderHash = 0;      // finished, of the folder part
    std::size_t keyState = 0;        // unfinished, of the whole key
    std::size_t keyHash = 0;         // finished, of the whole key
    std::uint32_t group = kNoGroup;  // none yet for the folder part
    std::size_t slot = 0;            // in the group
    Node* found = nullptr;
    Slot* newSlots = nullptr;  // the table of a group about to be made
  };
  // folderState: the unfinished hash of the folder part; group: the
  // folder part's group when the caller knows it; nodes: the model's, by
  // index.
  Look Find(std::wstring_view key, std::size_t folderSize, std::size_t folderState, std::uint32_t group,
            const std::vector<Node*>& nodes) const;
  // Room for the key looked up and not found, and a group for its folder
  // part when it has none; throws for want of memory, and the index
  // stays as it was but for room.
  void MakeRoomFor(Look& look, NodeArena& memory);
  // The key looked up, as the node's (now among the nodes).
  void Insert(Look& look, const Node& node);
  // Every key gone; the groups' tables go with the nodes' memory.
  void Clear();

 private:
  // A key in a group (index: the node's) or a group at the top (index:
  // the group's), from 1; 0 where free.
  struct Slot {
    std::uint32_t hash = 0;  // the low half, which picks the slot in any table of up to 2^32
    std::uint32_t index = 0;
  };
  struct Group {
    Slot* slots;
    std::uint32_t capacity;  // a power of two
    std::uint32_t used;
    std::uint32_t node;        // one whose key has the folder part, from 1
    std::uint32_t folderSize;  // characters
  };
  static constexpr std::uint32_t kFirstGroupSlots = 32;  // a folder of up to 24 items in two cache lines
  static std::size_t FreeSlot(const Slot* slots, std::size_t count, std::size_t hash);
  static void Rehash(const Slot* from, std::size_t fromCount, Slot* to, std::size_t toCount);
  static Slot* TakeSlots(NodeArena& memory, std::size_t count);
  std::uint32_t GroupOf(std::wstring_view key, std::size_t folderSize, std::size_t folderHash,
                        const std::vector<Node*>& nodes) const;

  std::vector<Slot> m_Top;  // the groups by their folder part; a power of two of them
  std::size_t m_TopUsed = 0;
  std::vector<Group> m_Groups;
};

}  // namespace kdr::browser
