// The demo host's problem lines: "<step>: <description> (<number>)".
#include "demo/HostLog.h"

#include <cwchar>

namespace demo {

namespace {

// The system's messages end their sentence with a line break.
std::wstring WithoutLineEnd(std::wstring text) {
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

}  // namespace

void HostLog::Report(const kdr::FailureDetails& failure, std::wstring_view location) noexcept {
  kdr::IgnoringFailure([&] {
    wchar_t number[16] = {};
    std::swprintf(number, 16, L"0x%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(failure.number)));
    std::wstring line(location);
    line += L": ";
    line += failure.description.empty() ? std::wstring(L"failed") : WithoutLineEnd(failure.description);
    line += L" (";
    line += number;
    line += L")";
    m_Lines.push_back(std::move(line));
  });
}

void HostLog::Add(std::wstring line) noexcept {
  kdr::IgnoringFailure([&] { m_Lines.push_back(std::move(line)); });
}

}  // namespace demo
