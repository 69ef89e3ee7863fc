// A resource-library locator that records its operations, its release
// included, into an EventLog, and can be told to fail any of them.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/EventLog.h"
#include "fakes/FailSwitches.h"
#include "host/HostPorts.h"

namespace kdr::test {

inline constexpr std::int32_t kLocatorFailure = 1002;  // the number the locator's failures carry

enum class LocatorMember { BaseName, LibraryFileName, LibraryFolder };
constexpr std::string_view NameOf(LocatorMember member) {
  constexpr std::string_view kNames[] = {"BaseName", "LibraryFileName", "LibraryFolder"};
  return MemberName(kNames, member);
}

class FakeLocator : public host::ResourceLibraryLocator {
 public:
  explicit FakeLocator(EventLog& log) : m_Log(log) {}
  ~FakeLocator() override { m_Log.Add("locator.released"); }
  FakeLocator(const FakeLocator&) = delete;
  FakeLocator& operator=(const FakeLocator&) = delete;

  // Members that throw.
  std::set<LocatorMember> failing;
  // What LibraryFileName gives; unset, "<folder>\<base>0409.dll".
  std::optional<std::wstring> fileName;

  void SetBaseName(const std::wstring& value) override {
    m_Log.Add("locator.BaseName=" + ToUtf8(value));
    Check(LocatorMember::BaseName);
    m_Base = value;
  }
  std::wstring LibraryFileName() override {
    m_Log.Add("locator.LibraryFileName");
    Check(LocatorMember::LibraryFileName);
    return fileName ? *fileName : m_Folder + L"\\" + m_Base + L"0409.dll";
  }
  void SetLibraryFolder(const std::wstring& value) override {
    m_Log.Add("locator.LibraryFolder=" + ToUtf8(value));
    Check(LocatorMember::LibraryFolder);
    m_Folder = value;
  }

 private:
  void Check(LocatorMember member) const {
    if (failing.count(member)) {
      throw Failure(FailureDetails{kLocatorFailure, L"HostPlatform.ResourceLibraryLocator",
                                   FromUtf8(std::string(NameOf(member)) + " failed"), L"platform.chm", 12});
    }
  }

  EventLog& m_Log;
  std::wstring m_Base, m_Folder;
};

}  // namespace kdr::test
