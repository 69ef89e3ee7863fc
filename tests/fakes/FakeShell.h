// A fake of the shell's folder objects for shortcut resolution: shortcuts by
// full path, every step and release recorded, a switch per step to make it
// give none or fail.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "browser/ShellPort.h"
#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/EventLog.h"
#include "fakes/FailSwitches.h"

namespace kdr::test {

// Resolving a shortcut goes down a chain of objects: CreateShell gives a shell, NameSpace a
// folder, ParseName an item and GetLink a link, whose Path returns the target. Each object refers
// back to the factory for its maps, switches and log, so the factory must outlive them all. A step
// logs itself first, then throws if it is in failing, and only then, for the three middle steps,
// gives null if it is in none.
inline constexpr std::int32_t kShellFailure = 3003;

enum class ShellStep { CreateShell, NameSpace, ParseName, GetLink, Path };
constexpr std::string_view NameOf(ShellStep step) {
  constexpr std::string_view kNames[] = {"CreateShell", "NameSpace", "ParseName", "GetLink", "Path"};
  return MemberName(kNames, step);
}

class FakeShellFactory : public browser::ShellFactory {
 public:
  explicit FakeShellFactory(EventLog& log) : m_Log(log) {}

  std::map<std::wstring, std::wstring> links;  // full path of the shortcut -> target
  std::set<std::wstring> plainFiles;           // items that exist but are no shortcut
  std::set<ShellStep> failing;                 // steps that fail
  std::set<ShellStep> none;                    // NameSpace, ParseName, GetLink: give none
  int shellsCreated = 0;

  std::unique_ptr<browser::Shell> CreateShell() override {
    m_Log.Add("CreateShell");
    Check(ShellStep::CreateShell);
    // Counted after the check, so a creation that was made to fail appears in the log but not
    // here.
    ++shellsCreated;
    return std::make_unique<FakeShell>(*this);
  }

 private:
  // The nested fakes can call this and reach m_Log because a nested class has access to the
  // private members of its enclosing class.
  void Check(ShellStep step) const {
    if (failing.count(step)) {
      throw Failure(
          FailureDetails{kShellFailure, L"FakeShell", FromUtf8(std::string(NameOf(step)) + " failed"), {}, 0});
    }
  }

  struct FakeLink : browser::ShellLink {
    FakeLink(FakeShellFactory& f, std::wstring t) : factory(f), target(std::move(t)) {}
    ~FakeLink() override { factory.m_Log.Add("release link"); }
    std::wstring Path() override {
      factory.m_Log.Add("Path");
      factory.Check(ShellStep::Path);
      return target;
    }
    FakeShellFactory& factory;
    // A copy taken when GetLink ran, so later edits to links do not change what this link returns.
    std::wstring target;
  };

  struct FakeItem : browser::ShellItem {
    FakeItem(FakeShellFactory& f, std::wstring p) : factory(f), path(std::move(p)) {}
    ~FakeItem() override { factory.m_Log.Add("release item"); }
    std::unique_ptr<browser::ShellLink> GetLink() override {
      factory.m_Log.Add("GetLink");
      factory.Check(ShellStep::GetLink);
      if (factory.none.count(ShellStep::GetLink)) return nullptr;
      const auto it = factory.links.find(path);
      // An item found through plainFiles ends up here: asking it for a link throws, unlike the
      // null that the none switch gives.
      if (it == factory.links.end()) {
        throw Failure(FailureDetails{kShellFailure, L"FakeShell", L"no shortcut", {}, 0});
      }
      return std::make_unique<FakeLink>(factory, it->second);
    }
    FakeShellFactory& factory;
    std::wstring path;
  };

  struct FakeFolder : browser::ShellFolder {
    FakeFolder(FakeShellFactory& f, std::wstring p) : factory(f), path(std::move(p)) {}
    ~FakeFolder() override { factory.m_Log.Add("release folder"); }
    std::unique_ptr<browser::ShellItem> ParseName(const std::wstring& name) override {
      factory.m_Log.Add("ParseName(" + ToUtf8(name) + ")");
      factory.Check(ShellStep::ParseName);
      if (factory.none.count(ShellStep::ParseName)) return nullptr;
      // Joined without a separator, so the folder must end in one: "C:\Menu" and "a.lnk" would
      // look up "C:\Menua.lnk". The match is also case-sensitive.
      const std::wstring full = path + name;
      if (!factory.links.count(full) && !factory.plainFiles.count(full)) return nullptr;
      return std::make_unique<FakeItem>(factory, full);
    }
    FakeShellFactory& factory;
    std::wstring path;
  };

  struct FakeShell : browser::Shell {
    explicit FakeShell(FakeShellFactory& f) : factory(f) {}
    ~FakeShell() override { factory.m_Log.Add("release shell"); }
    std::unique_ptr<browser::ShellFolder> NameSpace(const std::wstring& folder) override {
      factory.m_Log.Add("NameSpace(" + ToUtf8(folder) + ")");
      factory.Check(ShellStep::NameSpace);
      if (factory.none.count(ShellStep::NameSpace)) return nullptr;
      // Any folder text is accepted; an unknown one shows only when ParseName finds no item under
      // it.
      return std::make_unique<FakeFolder>(factory, folder);
    }
    FakeShellFactory& factory;
  };

  EventLog& m_Log;
};

}  // namespace kdr::test
