// The fakes' failure switches: each fake names the members it can fail by
// an enum class of its own, so that a test names them as the compiler
// checks, and gives each value the text its failure's description carries.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace kdr::test {

// Fails a member when it is in `failing`; runs what a test put inside a
// member (the host letting go of the command object, say) first.
template <class Member>
struct FailSwitches {
  std::set<Member> failing;
  std::map<Member, std::function<void()>> inside;

  // Runs what is inside member, then tells whether it fails.
  bool Fails(Member member) const {
    if (const auto action = inside.find(member); action != inside.end() && action->second) action->second();
    return failing.count(member) != 0;
  }
};

// The text of a member, from the fake's table of them in the enum's order.
template <class Member, std::size_t N>
constexpr std::string_view MemberName(const std::string_view (&names)[N], Member member) {
  return names[static_cast<std::size_t>(member)];
}

}  // namespace kdr::test
