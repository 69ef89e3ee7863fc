// The first opening in a fresh process, against a bare program that shows
// the same dialog (kdr_library_bench.exe --first-open).
#pragma once

#include <string>

namespace kdr::bench {

inline constexpr wchar_t kFirstOpenKeyName[] = L"kdrFirstOpenBench.Application";

// Rounds of a bare program's and the component's first opening over the
// library, each in a process of its own; prints the stages and the ratio.
int RunFirstOpen(const std::wstring& library, int rounds);

// One of them, in the child process: kind is "bare" or "component".
int RunFirstOpenChild(const std::wstring& kind, const std::wstring& library);

}  // namespace kdr::bench
