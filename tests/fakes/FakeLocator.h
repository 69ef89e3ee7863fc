// A resource-library locator that records its operations, its release
// included, into an EventLog, and can be told to fail any of them.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/EventLog.h"
#include "host/HostPorts.h"

namespace kdr::test {

inline constexpr std::int32_t kLocatorFailure = 1002;  // the number the locator's failures carry

class FakeLocator : public host::ResourceLibraryLocator {
 public:
  explicit FakeLocator(EventLog& log) : log_(log) {}
  ~FakeLocator() override { log_.Add("locator.released"); }
  FakeLocator(const FakeLocator&) = delete;
  FakeLocator& operator=(const FakeLocator&) = delete;

  // Members that throw: "BaseName", "LibraryFileName", "LibraryFolder".
  std::set<std::string> failing;
  // What LibraryFileName gives; unset, "<folder>\<base>0409.dll".
  std::optional<std::wstring> fileName;

  void SetBaseName(const std::wstring& value) override {
    log_.Add("locator.BaseName=" + ToUtf8(value));
    Check("BaseName");
    base_ = value;
  }
  std::wstring LibraryFileName() override {
    log_.Add("locator.LibraryFileName");
    Check("LibraryFileName");
    return fileName ? *fileName : folder_ + L"\\" + base_ + L"0409.dll";
  }
  void SetLibraryFolder(const std::wstring& value) override {
    log_.Add("locator.LibraryFolder=" + ToUtf8(value));
    Check("LibraryFolder");
    folder_ = value;
  }

 private:
  void Check(const std::string& member) const {
    if (failing.count(member)) {
      throw Failure(FailureDetails{kLocatorFailure, L"HostPlatform.ResourceLibraryLocator",
                                   FromUtf8(member + " failed"), L"platform.chm", 12});
    }
  }

  EventLog& log_;
  std::wstring base_, folder_;
};

}  // namespace kdr::test
