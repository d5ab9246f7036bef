// The main thread's task queue: one wake-up for many tasks, posting order, slices that let the loop
// go on, and tasks that push while the queue runs.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "main_thread_tasks.hpp"

namespace orvalia {
namespace {

TEST(MainThreadTasks, OneWakeUpServesEveryTaskPushedBeforeTheRun) {
  MainThreadTasks tasks;
  std::vector<int> ran;
  EXPECT_TRUE(tasks.push([&] { ran.push_back(1); }));
  EXPECT_FALSE(tasks.push([&] { ran.push_back(2); }));
  EXPECT_FALSE(tasks.run_some());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(tasks.push([&] { ran.push_back(3); }));  // the run took the wake-up
  tasks.wake_failed();
  EXPECT_TRUE(tasks.push([&] { ran.push_back(4); }));  // the failed wake-up is asked for again
  EXPECT_FALSE(tasks.run_some());
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainThreadTasks, ARunEndsAfterItsSliceAndTheNextGoesOnInOrder) {
  MainThreadTasks tasks;
  std::vector<int> ran;
  const auto pause = MainThreadTasks::slice / 2 + std::chrono::milliseconds(1);
  for (int i = 0; i < 6; ++i) {
    tasks.push([&, i, pause] {
      std::this_thread::sleep_for(pause);
      ran.push_back(i);
    });
  }
  EXPECT_TRUE(tasks.run_some());  // come back: nobody else will wake the loop
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_FALSE(tasks.push([] {}));  // the coming back counts as the wake-up on its way
  while (tasks.run_some()) {
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(MainThreadTasks, ATaskThatPushesWakesTheLoopAgainForALoopOfItsOwn) {
  MainThreadTasks tasks;
  std::vector<int> ran;
  bool woke = false;
  tasks.push([&] {
    ran.push_back(1);
    // As inside a modal box: the task's own loop must hear of the new task and run it.
    woke = tasks.push([&] { ran.push_back(3); });
    if (woke) tasks.run_some();
    ran.push_back(4);
  });
  tasks.push([&] { ran.push_back(2); });
  EXPECT_FALSE(tasks.run_some());
  EXPECT_TRUE(woke);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace orvalia
