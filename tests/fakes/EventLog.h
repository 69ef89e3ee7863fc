// One ordered record of what the fakes of a test were asked to do, so a test
// can check the order of calls across objects.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace kdr::test {

struct EventLog {
  std::vector<std::string> entries;
  void Add(std::string entry) { entries.push_back(std::move(entry)); }
  bool Has(const std::string& entry) const { return std::find(entries.begin(), entries.end(), entry) != entries.end(); }
  std::size_t Count(const std::string& entry) const {
    return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
  }
  // The entries that start with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<std::string> prefixes) const {
    std::vector<std::string> out;
    for (const auto& e : entries) {
      for (const auto& p : prefixes) {
        if (e.rfind(p, 0) == 0) {
          out.push_back(e);
          break;
        }
      }
    }
    return out;
  }
};

}  // namespace kdr::test
