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
  StandInWalker(standins::FolderLister& lister, host::WalkerEvents& events) : m_Events(events), m_Walk(lister, *this) {}
  void SetRecursive(bool value) override { m_Walk.SetRecursive(value); }
  void SetWalkLimit(std::int16_t value) override { m_Walk.SetWalkLimit(value); }
  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) override {
    m_Walk.Walk(mode, pattern, folder);
  }

 private:
  void ItemFound(const std::wstring& parentPath, const std::wstring& folderName,
                 const std::wstring& fileName) override {
    m_Events.DirWalk1_ItemFound(parentPath, folderName, fileName);
  }
  host::WalkerEvents& m_Events;
  standins::DirWalk m_Walk;
};

}  // namespace kdr
