// Host-side fakes for the template browser: a host platform that only makes
// walkers, and a scripted walker. No test framework here: the benchmarks use
// them too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/EventLog.h"
#include "fakes/ScriptedWalker.h"
#include "host/HostPorts.h"

namespace kdr::test {

// Makes walkers only: by makeWalker when set, else scripted ones.
class WalkerHost : public host::HostPlatform {
 public:
  explicit WalkerHost(EventLog& log) : m_Log(log) {}

  std::function<std::unique_ptr<host::DirWalker>(host::WalkerEvents&)> makeWalker;
  ScriptedWalker::Script script;
  bool failCreateWalker = false;
  bool failWalk = false;
  int walkersCreated = 0;

  std::unique_ptr<host::DirWalker> CreateDirWalker(host::WalkerEvents& sink, host::ContainerWindow) override {
    if (failCreateWalker) Raise(err::kCannotCreateObject);
    ++walkersCreated;
    if (makeWalker) return makeWalker(sink);
    return std::make_unique<ScriptedWalker>(m_Log, sink, script, failWalk);
  }
  std::shared_ptr<host::ErrorReporter> CreateErrorReporter() override { Unsupported(); }
  std::shared_ptr<host::ApplicationProvider> CreateApplicationProvider() override { Unsupported(); }
  std::unique_ptr<host::ResourceLibraryLocator> CreateResourceLibraryLocator() override { Unsupported(); }
  std::unique_ptr<host::CommandControl> CreateCommandControl(host::CommandEvents&, host::ContainerWindow) override {
    Unsupported();
  }

 private:
  [[noreturn]] static void Unsupported() { Raise(err::kCannotCreateObject, L"not in this rig"); }
  EventLog& m_Log;
};

}  // namespace kdr::test
