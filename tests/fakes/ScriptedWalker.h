// A walker that reports, per mode and folder, the items of a script, and
// records every call; the handler may walk again from inside a report.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/EventLog.h"
#include "host/HostPorts.h"

namespace kdr::test {

inline constexpr std::int32_t kRigFailure = 4004;

class ScriptedWalker : public host::DirWalker {
 public:
  struct Item {
    std::wstring parentPath, folderName, fileName;
  };
  using Script = std::map<std::pair<std::int32_t, std::wstring>, std::vector<Item>>;

  ScriptedWalker(EventLog& log, host::WalkerEvents& sink, const Script& script, const bool& fail)
      : log_(log), sink_(sink), script_(script), fail_(fail) {}
  void SetRecursive(bool value) override { log_.Add(std::string("Recursive=") + (value ? "True" : "False")); }
  void SetWalkLimit(std::int16_t value) override { log_.Add("WalkLimit=" + std::to_string(value)); }
  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) override {
    log_.Add("Walk(" + std::to_string(mode) + "," + ToUtf8(pattern) + "," + ToUtf8(folder) + ")");
    if (fail_) throw Failure(FailureDetails{kRigFailure, L"ScriptedWalker", L"walk failed", {}, 0});
    const auto it = script_.find({mode, folder});
    if (it == script_.end()) return;
    const auto items = it->second;  // the handler may walk again
    for (const auto& item : items) sink_.DirWalk1_ItemFound(item.parentPath, item.folderName, item.fileName);
  }

 private:
  EventLog& log_;
  host::WalkerEvents& sink_;
  const Script& script_;
  const bool& fail_;
};

}  // namespace kdr::test
