#include "main_thread_tasks.hpp"

namespace orvalia {

bool MainThreadTasks::push(std::function<void()> task) {
  const std::lock_guard lock(m_lock);
  m_tasks.push_back(std::move(task));
  if (m_wake_pending) return false;
  m_wake_pending = true;
  return true;
}

void MainThreadTasks::wake_failed() {
  const std::lock_guard lock(m_lock);
  m_wake_pending = false;
}

bool MainThreadTasks::run_some() {
  {
    const std::lock_guard lock(m_lock);
    m_wake_pending = false;
  }
  const auto until = std::chrono::steady_clock::now() + slice;
  for (;;) {
    std::function<void()> task;
    {
      const std::lock_guard lock(m_lock);
      if (m_tasks.empty()) return false;
      if (std::chrono::steady_clock::now() >= until) {
        // The caller comes back unless a push during the run has already woken the loop again.
        const bool come_back = !m_wake_pending;
        m_wake_pending = true;
        return come_back;
      }
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();  // outside the lock: a task may push
  }
}

}  // namespace orvalia
