// A walker that reports, per mode and folder, the items of a script, and
// records every call; the handler may walk again from inside a report.
#pragma once

#include <functional>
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
  using BeforeItem = std::function<void(const Item&)>;

  // beforeItem, when given and set, runs before each report; inside runs
  // inside each walk, before its reports.
  ScriptedWalker(EventLog& log, host::WalkerEvents& sink, const Script& script, const bool& fail,
                 const BeforeItem* beforeItem = nullptr, const std::function<void()>& inside = Nothing())
      : m_Log(log), m_Sink(sink), m_Script(script), m_Fail(fail), m_BeforeItem(beforeItem), m_Inside(inside) {}
  ~ScriptedWalker() override { m_Log.Add("walker.released"); }
  ScriptedWalker(const ScriptedWalker&) = delete;
  ScriptedWalker& operator=(const ScriptedWalker&) = delete;
  void SetRecursive(bool value) override { m_Log.Add(std::string("Recursive=") + (value ? "True" : "False")); }
  void SetWalkLimit(std::int16_t value) override { m_Log.Add("WalkLimit=" + std::to_string(value)); }
  void Walk(std::int32_t mode, const std::wstring& pattern, std::wstring& folder) override {
    m_Log.Add("Walk(" + std::to_string(mode) + "," + ToUtf8(pattern) + "," + ToUtf8(folder) + ")");
    if (m_Inside) m_Inside();
    if (m_Fail) throw Failure(FailureDetails{kRigFailure, L"ScriptedWalker", L"walk failed", {}, 0});
    const auto it = m_Script.find({mode, folder});
    if (it == m_Script.end()) return;
    const auto items = it->second;  // the handler may walk again
    for (const auto& item : items) {
      if (m_BeforeItem && *m_BeforeItem) (*m_BeforeItem)(item);
      m_Sink.DirWalk1_ItemFound(item.parentPath, item.folderName, item.fileName);
    }
  }

 private:
  static const std::function<void()>& Nothing() {
    static const std::function<void()> nothing;
    return nothing;
  }

  EventLog& m_Log;
  host::WalkerEvents& m_Sink;
  const Script& m_Script;
  const bool& m_Fail;
  const BeforeItem* m_BeforeItem;
  const std::function<void()>& m_Inside;
};

}  // namespace kdr::test
