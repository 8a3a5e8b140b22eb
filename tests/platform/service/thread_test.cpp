/*
 * Tests platform::TThread through two subclasses, one that sleeps up to 60 s unless terminated and
 * one whose Execute throws. The tests check that TerminateAndWait wakes a sleeper early, that an
 * escaped exception is kept for FatalException, and that a thread never started ends without
 * counting as finished.
 */
#include "platform/service/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace {

class TSleeper : public platform::TThread {
 public:
  bool wokeEarly = false;
  ~TSleeper() override { TerminateAndWait(); }

 protected:
  // SleepUnlessTerminated returns false when the sleep is cut short, so wokeEarly is set only
  // then.
  void Execute() override { wokeEarly = !SleepUnlessTerminated(60000); }
};

class TFailing : public platform::TThread {
 public:
  ~TFailing() override { TerminateAndWait(); }

 protected:
  void Execute() override { throw std::runtime_error("boom"); }
};

TEST(ThreadTest, TerminateWakesASleepingThread) {
  TSleeper t;
  t.Start();
  auto started = std::chrono::steady_clock::now();
  t.TerminateAndWait();
  EXPECT_TRUE(t.wokeEarly);
  EXPECT_TRUE(t.Finished());
  // Thirty seconds is half the 60 s sleep, so passing shows that termination ended the wait and
  // the timeout did not.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(ThreadTest, EscapedExceptionIsKept) {
  TFailing t;
  t.Start();
  t.WaitFor();
  ASSERT_TRUE(t.FatalException());
  EXPECT_THROW(std::rethrow_exception(t.FatalException()), std::runtime_error);
}

TEST(ThreadTest, NeverStartedThreadEndsCleanly) {
  TSleeper t;
  t.TerminateAndWait();
  EXPECT_FALSE(t.Finished());
}

}  // namespace
