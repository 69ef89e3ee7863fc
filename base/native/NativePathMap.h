// Windows paths onto POSIX folders, for native runs: each drive letter stands
// for a folder. Header-only because the walker stand-in (a library of its
// own) maps paths the same way.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Text.h"

namespace kdr::native {

class NativePathMap {
 public:
  // "D:" (any case) stands for folder from now on.
  void MapDrive(wchar_t letter, std::filesystem::path folder) { m_Drives[UpperChar(letter)] = std::move(folder); }

  // The POSIX path of an absolute Windows path ("D:", "D:\" or "D:\a\b"), or
  // none when its drive is not mapped or it has another form (relative,
  // drive-relative "D:a", UNC). Backslashes become slashes and the text is
  // taken as UTF-8. "." and ".." are resolved within the drive, as Windows
  // does, so that no path leads out of the drive's folder. A component that
  // does not exist with its exact case is looked up without regard to case,
  // as on Windows; the first match in name order wins.
  std::optional<std::filesystem::path> ToNative(const std::wstring& windowsPath) const {
    if (windowsPath.size() < 2 || windowsPath[1] != L':') return std::nullopt;
    const auto drive = m_Drives.find(UpperChar(windowsPath[0]));
    if (drive == m_Drives.end()) return std::nullopt;
    if (windowsPath.size() > 2 && windowsPath[2] != L'\\') return std::nullopt;

    std::vector<std::wstring> parts;
    std::size_t start = 3;
    while (start <= windowsPath.size()) {
      auto end = windowsPath.find(L'\\', start);
      if (end == std::wstring::npos) end = windowsPath.size();
      std::wstring part = windowsPath.substr(start, end - start);
      if (part == L"..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != L".") {
        parts.push_back(std::move(part));
      }
      start = end + 1;
    }

    std::filesystem::path out = drive->second;
    for (const auto& part : parts) out = Component(out, part);
    return out;
  }

 private:
  static std::filesystem::path Component(const std::filesystem::path& folder, const std::wstring& name) {
    std::filesystem::path exact = folder / ToUtf8(name);
    std::error_code ec;
    if (std::filesystem::symlink_status(exact, ec).type() != std::filesystem::file_type::not_found) return exact;
    const std::wstring folded = LowerCase(name);
    std::optional<std::filesystem::path> best;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const auto candidate = it->path().filename();
      if (LowerCase(FromUtf8(candidate.string())) != folded) continue;
      if (!best || candidate < best->filename()) best = it->path();
    }
    return best ? *best : exact;
  }

  std::map<wchar_t, std::filesystem::path> m_Drives;
};

}  // namespace kdr::native
