// The folders one walk entered.
#include "standins/dirwalk/EnteredFolders.h"

#include <cstdint>
#include <utility>

namespace kdr::standins {

bool EnteredFolders::Admit(const FolderIdentity& identity) {
  if ((m_Count + 1) * 2 > m_Slots.size()) Grow();
  const std::size_t mask = m_Slots.size() - 1;
  for (std::size_t slot = Hash(identity) & mask;; slot = (slot + 1) & mask) {
    Slot& at = m_Slots[slot];
    if (!at.used) {
      at = {identity, true};
      ++m_Count;
      return true;
    }
    if (at.identity == identity) return false;
  }
}

std::size_t EnteredFolders::Hash(const FolderIdentity& id) {
  const std::uint64_t h =
      (id.file ^ (id.volume * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(id.born)) * 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(h ^ (h >> 31));
}

void EnteredFolders::Grow() {
  std::vector<Slot> slots(m_Slots.empty() ? 64 : m_Slots.size() * 2);
  const std::size_t mask = slots.size() - 1;
  for (const Slot& old : m_Slots) {
    if (!old.used) continue;
    std::size_t slot = Hash(old.identity) & mask;
    while (slots[slot].used) slot = (slot + 1) & mask;
    slots[slot] = old;
  }
  m_Slots = std::move(slots);
}

}  // namespace kdr::standins
