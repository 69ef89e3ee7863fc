// Host-side fakes for the template browser: a host platform that only makes
// walkers, a scripted walker, and a file system of listed folders. No test
// framework here: the benchmarks use them too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "browser/FileSystemPort.h"
#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/EventLog.h"
#include "fakes/ScriptedWalker.h"
#include "host/HostPorts.h"

namespace kdr::test {

// Makes walkers only: by makeWalker when set, else scripted ones.
class WalkerHost : public host::HostPlatform {
 public:
  explicit WalkerHost(EventLog& log) : log_(log) {}

  std::function<std::unique_ptr<host::DirWalker>(host::WalkerEvents&)> makeWalker;
  ScriptedWalker::Script script;
  bool failCreateWalker = false;
  bool failWalk = false;
  int walkersCreated = 0;

  std::unique_ptr<host::DirWalker> CreateDirWalker(host::WalkerEvents& sink) override {
    if (failCreateWalker) Raise(err::kCannotCreateObject);
    ++walkersCreated;
    if (makeWalker) return makeWalker(sink);
    return std::make_unique<ScriptedWalker>(log_, sink, script, failWalk);
  }
  std::shared_ptr<host::ErrorReporter> CreateErrorReporter() override { Unsupported(); }
  std::shared_ptr<host::ApplicationProvider> CreateApplicationProvider() override { Unsupported(); }
  std::unique_ptr<host::ResourceLibraryLocator> CreateResourceLibraryLocator() override { Unsupported(); }
  std::unique_ptr<host::CommandControl> CreateCommandControl(host::CommandEvents&) override { Unsupported(); }

 private:
  [[noreturn]] static void Unsupported() { Raise(err::kCannotCreateObject, L"not in this rig"); }
  EventLog& log_;
};

// Folders by exact path; every query recorded; a switch to fail the test.
class ListedFolders : public browser::FileSystem {
 public:
  std::set<std::wstring> folders;
  std::vector<std::wstring> asked;
  bool fail = false;
  bool FolderExists(const std::wstring& path) override {
    asked.push_back(path);
    if (fail) throw Failure(FailureDetails{kRigFailure, L"ListedFolders", L"test failed", {}, 0});
    return folders.count(path) != 0;
  }
  void CopyFile(const std::wstring&, const std::wstring&) override { Raise(err::kNotSupported, L"no copies here"); }
};

}  // namespace kdr::test
