// A failure sink that records every report, for assertions on locations.
#pragma once

#include <string>
#include <vector>

#include "base/Failure.h"

namespace kdr::test {

struct Report {
  FailureDetails failure;
  std::wstring location;
};

class RecordingSink : public FailureSink {
 public:
  void Report(const FailureDetails& failure, std::wstring_view location) noexcept override {
    reports.push_back({failure, std::wstring(location)});
  }
  std::vector<std::wstring> Locations() const {
    std::vector<std::wstring> out;
    for (const auto& r : reports) out.push_back(r.location);
    return out;
  }
  std::vector<test::Report> reports;
};

}  // namespace kdr::test
