// Object counting and the DLL's own location.
#include "base/win32/ThisModule.h"

#include <atomic>

namespace kdr::win32 {

namespace {
std::atomic<long> g_moduleRefs{0};
}  // namespace

void AddModuleRef() noexcept { ++g_moduleRefs; }
void ReleaseModuleRef() noexcept {
  // An unmatched release (LockServer(FALSE) alone) must not keep the DLL
  // loaded for ever.
  long refs = g_moduleRefs.load();
  while (refs > 0 && !g_moduleRefs.compare_exchange_weak(refs, refs - 1)) {
  }
}
long ModuleRefs() noexcept { return g_moduleRefs.load(); }

HMODULE ThisModule() noexcept {
  // Found from an address inside it, so that loading runs no code of ours.
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

std::wstring ThisModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(ThisModule(), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring ThisModuleFolder() {
  auto path = ThisModulePath();
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace kdr::win32
