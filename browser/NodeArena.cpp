// The node model's memory, block by block.
#include "browser/NodeArena.h"

#include <algorithm>

#include "browser/TreeNodes.h"

namespace kdr::browser {

void* NodeArena::Take(std::size_t bytes) {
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

void NodeArena::Reset() {
  m_Block = 0;
  m_Used = 0;
}

}  // namespace kdr::browser
