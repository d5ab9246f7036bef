// The one door into the main thread: tasks from many threads all run, on the thread that owns the
// queue, each thread's in the order it posted them, with no wake-up lost between the posts; and a
// task that runs a modal loop lets the tasks behind it run.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "main_thread_queue.hpp"

namespace orvalia::windows_port {
namespace {

// The calling thread's message loop until the condition holds, or ten seconds.
void run_messages_until(const std::function<bool()>& done) {
  const UINT_PTR timer = SetTimer(nullptr, 0, 10000, nullptr);
  MSG message{};
  while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.wParam == timer) break;
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, timer);
}

TEST(MainThreadQueue, TasksFromManyThreadsAllRunOnTheOwnerInEachThreadsOrder) {
  auto created = MainThreadQueue::create();
  ASSERT_TRUE(created.ok()) << created.error().text;
  MainThreadQueue& queue = *created.value();

  constexpr int threads = 4, per_thread = 2000;
  const DWORD owner = GetCurrentThreadId();
  std::vector<std::vector<int>> seen(threads);  // touched on the owner thread only
  int ran = 0;
  bool all_on_owner = true;
  std::vector<std::thread> posters;
  for (int t = 0; t < threads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) {
        queue.post([&, t, i] {
          all_on_owner = all_on_owner && GetCurrentThreadId() == owner;
          seen[t].push_back(i);
          ++ran;
        });
        if (i % 256 == 0) std::this_thread::yield();
      }
    });
  }
  run_messages_until([&] { return ran == threads * per_thread; });
  for (std::thread& poster : posters) poster.join();

  EXPECT_EQ(ran, threads * per_thread);
  EXPECT_TRUE(all_on_owner);
  std::vector<int> expected(per_thread);
  for (int i = 0; i < per_thread; ++i) expected[i] = i;
  for (int t = 0; t < threads; ++t) EXPECT_EQ(seen[t], expected) << "thread " << t;
}

TEST(MainThreadQueue, ATaskInAModalLoopLetsTheTasksBehindItRunInOrder) {
  auto created = MainThreadQueue::create();
  ASSERT_TRUE(created.ok()) << created.error().text;
  MainThreadQueue& queue = *created.value();

  std::vector<int> order;
  // The first task runs a loop of its own, as a message box does, until the tasks behind it ran.
  queue.post([&] {
    order.push_back(1);
    queue.post([&] { order.push_back(3); });
    run_messages_until([&] { return order.size() == 3; });
    order.push_back(4);
  });
  queue.post([&] { order.push_back(2); });
  run_messages_until([&] { return order.size() == 4; });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace orvalia::windows_port
