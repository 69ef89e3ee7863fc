// What a report says of each kind of failure a procedure may catch: the
// numbers and texts hosts and their users know, and the component as source.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/HandlerEntry.h"
#include "fakes/RecordingSink.h"

namespace kdr::test {
namespace {

struct CaughtCase {
  const char* name;
  std::function<void()> fail;
  FailureDetails expected;
};

class BaseFailureCaught : public ::testing::TestWithParam<CaughtCase> {};

TEST_P(BaseFailureCaught, IsReportedOnceWithItsNumberTextAndSource) {
  const auto& c = GetParam();
  RecordingSink sink;
  EXPECT_FALSE(Guarded(sink, L"Somewhere", c.fail));
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].failure, c.expected);
  EXPECT_EQ(sink.reports[0].location, L"Somewhere");
}

const std::wstring kSource(kComponentSource);

INSTANTIATE_TEST_SUITE_P(
    Base, BaseFailureCaught,
    ::testing::Values(
        CaughtCase{"OutOfMemory", [] { throw std::bad_alloc(); }, {7, kSource, L"Out of memory", {}, 0}},
        CaughtCase{"ArrayTooLong", [] { throw std::bad_array_new_length(); }, {7, kSource, L"Out of memory", {}, 0}},
        CaughtCase{"StandardException", [] { throw std::logic_error("x"); }, {51, kSource, L"Internal error", {}, 0}},
        CaughtCase{"ForeignObject", [] { throw 42; }, {51, kSource, L"Internal error", {}, 0}},
        CaughtCase{"CatalogueRaise", [] { Raise(53); }, {53, kSource, L"File not found", {}, 0}},
        // A host's failure keeps all it carries.
        CaughtCase{"HostsFailureKeptWhole",
                   [] {
                     throw Failure({-2147221164, L"Host.App", L"Class not registered", L"host.chm", 12});
                   },
                   {-2147221164, L"Host.App", L"Class not registered", L"host.chm", 12}}),
    [](const auto& test) { return std::string(test.param.name); });

// A handler's steps in their order: held before it is counted, asked whether
// it goes on only once counted, its failure reported under its location, and
// let go only after the outermost call's end has settled what it left.
class BaseHandlerEntry : public ::testing::Test, public KeepAlive {
 protected:
  void BeginCall() noexcept override { steps.push_back("hold"); }
  void EndCall() noexcept override { steps.push_back("let"); }

  std::vector<std::string> steps;
  RecordingSink sink;
  CallDepth depth{[this] { steps.push_back("settle"); }};
};

TEST_F(BaseHandlerEntry, HoldsCountsAsksRunsGuardedThenSettlesBeforeLettingGo) {
  {
    const HandlerEntry entry(this, depth, [&] {
      steps.push_back(depth.Idle() ? "asked uncounted" : "asked");
      return true;
    });
    EXPECT_FALSE(entry.Guard(sink, L"Somewhere", [&] {
      const HandlerEntry inner(nullptr, depth, [] { return true; });
      steps.push_back("body");
      Raise(53);
    }));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"hold", "asked", "body", "settle", "let"}));
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].location, L"Somewhere");
}

TEST_F(BaseHandlerEntry, OneThatDoesNotGoOnRunsNothingAndStillSettles) {
  {
    const HandlerEntry entry(this, depth, [] { return false; });
    EXPECT_FALSE(entry);
    EXPECT_FALSE(entry.Guard(sink, L"Somewhere", [&] { steps.push_back("body"); }));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"hold", "settle", "let"}));
  EXPECT_TRUE(sink.reports.empty());
}

}  // namespace
}  // namespace kdr::test
