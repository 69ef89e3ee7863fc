// String resources by module handle, with loadable library files, a record of
// every load, free and lookup, and switches to force failures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/Text.h"
#include "fakes/EventLog.h"
#include "settings/StringResourcePort.h"

namespace kdr::test {

class FakeStringResources : public settings::StringResources {
 public:
  struct Lookup {
    settings::ModuleHandle module;
    std::uint32_t id;
    int bufferChars;
  };

  // ---- Seeding ----
  // A library file that loads as that handle.
  void AddLibrary(const std::wstring& fileName, settings::ModuleHandle handle) { files[fileName] = handle; }
  // Module 0 stands for the host's executable, which a null handle reaches.
  void SetString(settings::ModuleHandle module, std::uint32_t id, const std::wstring& text) {
    modules[module][id] = text;
  }

  std::map<std::wstring, settings::ModuleHandle> files;
  std::map<settings::ModuleHandle, std::map<std::uint32_t, std::wstring>> modules;

  // ---- Failure switches ----
  bool failLoad = false;     // every load gives 0, as for an unreadable file
  bool throwLookup = false;  // LoadString throws (a run-time failure of the lookup)

  // ---- Records ----
  std::vector<std::wstring> loads;
  std::vector<settings::ModuleHandle> frees;
  std::vector<Lookup> lookups;
  EventLog* log = nullptr;  // when set, loads and frees also go there, for order across fakes

  // ---- settings::StringResources ----
  settings::ModuleHandle LoadLibraryAsData(const std::wstring& fileName) override {
    loads.push_back(fileName);
    if (log) log->Add("strings.LoadLibraryAsData(" + ToUtf8(fileName) + ")");
    if (failLoad) return 0;
    auto it = files.find(fileName);
    return it == files.end() ? 0 : it->second;
  }
  void FreeLibrary(settings::ModuleHandle module) override {
    frees.push_back(module);
    if (log) log->Add("strings.FreeLibrary(" + std::to_string(module) + ")");
  }
  int LoadString(settings::ModuleHandle module, std::uint32_t id, wchar_t* buffer, int bufferChars) override {
    lookups.push_back({module, id, bufferChars});
    if (throwLookup) Raise(err::kOutOfMemory);
    if (bufferChars <= 0) return 0;
    auto m = modules.find(module);
    if (m == modules.end()) return 0;
    auto s = m->second.find(id);
    if (s == m->second.end()) return 0;
    const auto n = std::min<std::size_t>(s->second.size(), static_cast<std::size_t>(bufferChars - 1));
    std::copy_n(s->second.begin(), n, buffer);
    buffer[n] = L'\0';
    return static_cast<int>(n);
  }
};

}  // namespace kdr::test
