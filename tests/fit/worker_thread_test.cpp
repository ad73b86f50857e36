// Worker threads: the body runs on a thread with the stack asked for.
#include "fit/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qvex {
namespace {

TEST(WorkerThread, RunsTheBodyWithAtLeastTheStackAskedFor) {
  std::atomic<size_t> stack{0};
  WorkerThread t;
  EXPECT_FALSE(t.joinable());
  ASSERT_TRUE(t.start([&] { stack = WorkerThread::current_stack_bytes(); }));
  EXPECT_TRUE(t.joinable());
  t.join();
  EXPECT_FALSE(t.joinable());
  EXPECT_GE(stack.load(), kWorkerStackBytes);
  EXPECT_GE(kWorkerStackBytes, size_t{8} << 20);
}

TEST(WorkerThread, MovedAndDestroyedWorkersAreJoined) {
  std::atomic<int> runs{0};
  {
    WorkerThread a;
    ASSERT_TRUE(a.start([&] { ++runs; }));
    WorkerThread b = std::move(a);
    EXPECT_FALSE(a.joinable());
    EXPECT_TRUE(b.joinable());
    ASSERT_TRUE(b.start([&] { ++runs; }));  // joins the first run before the second
  }
  EXPECT_EQ(runs.load(), 2);
}

}  // namespace
}  // namespace qvex
