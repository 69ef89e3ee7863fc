// The demo host's record of what went wrong: the failures of its own steps
// (through kdr::Guarded) and the problems its automatic run found, as lines
// for the window and the transcript.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Failure.h"

namespace demo {

class HostLog final : public kdr::FailureSink {
 public:
  void Report(const kdr::FailureDetails& failure, std::wstring_view location) noexcept override;
  void Add(std::wstring line) noexcept;

  const std::vector<std::wstring>& Lines() const { return m_Lines; }
  bool Empty() const { return m_Lines.empty(); }

 private:
  std::vector<std::wstring> m_Lines;
};

}  // namespace demo
