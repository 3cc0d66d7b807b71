// The descriptor owner closes exactly once, whoever ends up holding the descriptor.
#include "base/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace base {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

TEST(UniqueFd, ClosesOnceWhereverItMoves) {
  const int raw = open_null();
  {
    UniqueFd first(raw);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(second.get(), raw);
    UniqueFd third;
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFd, AssignmentClosesWhatItHeld) {
  const int held = open_null();
  const int incoming = open_null();
  UniqueFd target(held);
  target = UniqueFd(incoming);
  EXPECT_FALSE(is_open(held));
  EXPECT_TRUE(is_open(incoming));
  target.reset();
  EXPECT_FALSE(is_open(incoming));
  EXPECT_FALSE(target.valid());
}

TEST(UniqueFd, ReleaseHandsTheDescriptorOverOpen) {
  const int raw = open_null();
  {
    UniqueFd owner(raw);
    EXPECT_EQ(owner.release(), raw);
    EXPECT_FALSE(owner.valid());
  }
  EXPECT_TRUE(is_open(raw));
  ::close(raw);
}

TEST(UniqueFd, SelfMoveKeepsTheDescriptor) {
  const int raw = open_null();
  UniqueFd owner(raw);
  UniqueFd& alias = owner;
  owner = std::move(alias);
  EXPECT_EQ(owner.get(), raw);
  EXPECT_TRUE(is_open(raw));
}

TEST(UniqueFd, AFailedOpenIsNotValidAndClosesNothing) {
  UniqueFd failed(::open("/nonexistent/for/sure", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(failed.valid());
  failed.reset();
  EXPECT_FALSE(failed.valid());
}

}  // namespace
}  // namespace base
