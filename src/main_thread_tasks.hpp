#pragma once
// Tasks handed to the main thread from any thread, run there in the order they were handed over.
// The port wakes its loop when `push` asks for it and runs the tasks from the loop with `run_some`,
// a slice at a time: a flood of tasks then shares the loop with drawing, input and the bus instead
// of holding it, and the loop keeps one wake-up for all of them rather than one per task.
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace orvalia {

class MainThreadTasks {
 public:
  // How long one `run_some` runs tasks before it lets the loop go on.
  static constexpr std::chrono::milliseconds slice{8};

  // Thread-safe. True when the port must wake its loop: no wake-up is on its way.
  bool push(std::function<void()> task);
  // Thread-safe. The port could not wake its loop: the next push asks again.
  void wake_failed();

  // Main thread, from the loop's wake-up: runs waiting tasks in order until none is left or the
  // slice has passed. True when tasks are left: the port must come back for them after the loop's
  // other work, and that counts as the wake-up on its way. A task that runs a loop of its own (a
  // modal box) lets the tasks behind it run there, still in order: pushes during the run wake again.
  bool run_some();

 private:
  std::mutex m_lock;  // guards m_tasks and m_wake_pending
  std::deque<std::function<void()>> m_tasks;
  bool m_wake_pending = false;
};

}  // namespace orvalia
