// The node model's memory: the nodes with their texts, packed one after
// another in large blocks (one allocation for many nodes, and little besides
// their bytes). A reset keeps the blocks for the next fill.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kdr::browser {

class NodeArena {
 public:
  void* Take(std::size_t bytes);  // aligned for a Node; throws for want of memory
  // Every byte taken is free again; the blocks stay.
  void Reset();

 private:
  // A new block is an eighth of what the blocks hold so far, within these
  // bounds: a small tree leaves little unused (its last block is small),
  // a large one takes few blocks, most of them large enough for the
  // platform to map each on its own rather than search its heap for room.
  static constexpr std::size_t kFirstBlockBytes = 16 * 1024;
  static constexpr std::size_t kLastBlockBytes = 2 * 1024 * 1024;
  struct Block {
    std::unique_ptr<std::max_align_t[]> memory;
    std::size_t bytes;
  };
  std::vector<Block> m_Blocks;
  std::size_t m_Total = 0;  // bytes of all blocks
  std::size_t m_Block = 0;  // the block being filled
  std::size_t m_Used = 0;   // bytes of it taken
};

}  // namespace kdr::browser
