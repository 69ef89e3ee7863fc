// The walker stand-in's portable algorithm behind the component's walker
// port, as the control wraps it on Windows: tests walk real folders with it.
#pragma once

#include <cstdint>
#include <string>

#include "host/HostPorts.h"
#include "standins/dirwalk/DirWalk.h"

namespace kdr {

class StandInWalker final : public host::DirWalker, private standins::ItemSink {
 public:
  StandInWalker(standins::FolderLister& lister, host::WalkerEvents& events) : events_(events), walk_(lister, *this) {}
  void SetRecursive(bool value) override { walk_.SetRecursive(value); }
  void SetWalkLimit(std::int16_t value) override { walk_.SetWalkLimit(value); }
  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) override {
    walk_.Walk(mode, pattern, folder);
  }

 private:
  void ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                 const std::wstring& fileName) override {
    events_.DirWalk1_ItemFound(parentPath, folderName, fileName);
  }
  host::WalkerEvents& events_;
  standins::DirWalk walk_;
};

}  // namespace kdr
