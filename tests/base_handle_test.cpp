// The one owner of handles: each handle closed once, whatever path its owner
// takes, and closed through the context it was opened with.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "base/UniqueHandle.h"

namespace kdr::test {
namespace {

std::vector<int>& Closed() {
  static std::vector<int> closed;
  return closed;
}

// A kind with two values that mean "none", as files have.
struct NumberTraits {
  using Type = int;
  static Type Invalid() { return -1; }
  static bool IsValid(Type handle) { return handle > 0; }
  static void Close(Type handle) { Closed().push_back(handle); }
};
using Number = UniqueHandle<NumberTraits>;

// A kind released to what it came from, as a registry port's keys are.
struct Pool {
  std::vector<int> closed;
};
struct PooledTraits {
  using Type = int;
  using Context = Pool*;
  static Type Invalid() { return 0; }
  static void Close(Type handle, Pool* pool) { pool->closed.push_back(handle); }
};
using Pooled = UniqueHandle<PooledTraits>;

class BaseHandle : public ::testing::Test {
 protected:
  void SetUp() override { Closed().clear(); }
};

TEST_F(BaseHandle, ClosesOnceWhenTheOwnerGoesOnEveryPath) {
  { const Number owner(7); }
  EXPECT_EQ(Closed(), std::vector<int>{7});

  EXPECT_THROW(
      {
        const Number owner(8);
        throw std::runtime_error("on the way out");
      },
      std::runtime_error);
  EXPECT_EQ(Closed(), (std::vector<int>{7, 8}));

  // Neither value of "none" is closed.
  { const Number none; }
  { const Number zero(0); }
  EXPECT_EQ(Closed(), (std::vector<int>{7, 8}));
}

TEST_F(BaseHandle, AMoveHandsTheHandleOnAndClosesWhatTheTargetHeld) {
  {
    Number first(1);
    Number second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), 1);

    Number third(3);
    third = std::move(second);
    EXPECT_EQ(Closed(), std::vector<int>{3});
    EXPECT_EQ(third.get(), 1);

    Number& same = third;
    third = std::move(same);
    EXPECT_EQ(third.get(), 1);
    EXPECT_EQ(Closed(), std::vector<int>{3});
  }
  EXPECT_EQ(Closed(), (std::vector<int>{3, 1}));
}

TEST_F(BaseHandle, PutClosesTheHeldHandleBeforeTheNewOneIsWritten) {
  {
    Number owner(4);
    int* slot = owner.put();
    EXPECT_EQ(Closed(), std::vector<int>{4});
    *slot = 5;  // as a function that returns its handle through a pointer
    EXPECT_EQ(owner.get(), 5);
  }
  EXPECT_EQ(Closed(), (std::vector<int>{4, 5}));
}

TEST_F(BaseHandle, ReleaseHandsOverAndResetClosesTheOldOne) {
  {
    Number owner(6);
    EXPECT_EQ(owner.release(), 6);
    EXPECT_FALSE(owner);
    owner.reset(9);
    owner.reset(10);
    EXPECT_EQ(Closed(), std::vector<int>{9});
  }
  EXPECT_EQ(Closed(), (std::vector<int>{9, 10}));
}

TEST_F(BaseHandle, EachHandleIsClosedThroughItsOwnContextWhereverItMoves) {
  Pool a;
  Pool b;
  {
    Pooled fromA(1, &a);
    Pooled fromB(2, &b);
    fromB = std::move(fromA);  // b's handle goes back to b; a's stays a's
    EXPECT_EQ(b.closed, std::vector<int>{2});
    EXPECT_TRUE(a.closed.empty());
    const Pooled moved(std::move(fromB));
  }
  EXPECT_EQ(a.closed, std::vector<int>{1});
  EXPECT_EQ(b.closed, std::vector<int>{2});
}

}  // namespace
}  // namespace kdr::test
