// The folders one walk entered, by identity: a folder met again, however it
// is reached, is not entered twice.
#pragma once

#include <cstddef>
#include <vector>

#include "standins/dirwalk/FolderLister.h"

namespace kdr::standins {

// An open-addressing set of the identities, never more than half full.
class EnteredFolders final : public FolderLister::Admission {
 public:
  bool Admit(const FolderIdentity& identity) override;

 private:
  struct Slot {
    FolderIdentity identity;
    bool used = false;
  };
  static std::size_t Hash(const FolderIdentity& id);
  void Grow();

  std::vector<Slot> m_Slots;
  std::size_t m_Count = 0;
};

}  // namespace kdr::standins
