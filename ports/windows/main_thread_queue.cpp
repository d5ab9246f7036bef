#include "main_thread_queue.hpp"

#include "window_class.hpp"

namespace orvalia::windows_port {

namespace {

constexpr wchar_t class_name[] = L"OrvaliaMainThreadQueue";
constexpr UINT wake_message = WM_APP + 1;

}  // namespace

Result<std::unique_ptr<MainThreadQueue>> MainThreadQueue::create() {
  std::unique_ptr<MainThreadQueue> queue(new MainThreadQueue());
  if (!register_window_class<MainThreadQueue>(class_name)) {
    return Error{"cannot register the main thread's message window (error " + std::to_string(GetLastError()) + ")"};
  }
  queue->m_window = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), queue.get());
  if (!queue->m_window) {
    return Error{"cannot create the main thread's message window (error " + std::to_string(GetLastError()) + ")"};
  }
  return queue;
}

MainThreadQueue::~MainThreadQueue() {
  if (m_window) DestroyWindow(m_window);
}

void MainThreadQueue::post(std::function<void()> task) {
  std::lock_guard lock(m_tasks_lock);
  m_tasks.push_back(std::move(task));
  if (m_wake_posted) return;
  // Without the message the task would wait for the next one; a full message queue is the only
  // failure, and then the next post tries again.
  m_wake_posted = PostMessageW(m_window, wake_message, 0, 0) != 0;
}

// One task at a time, each taken under the lock and run outside it. A task that enters a modal
// loop (a message box) lets a new wake-up message run the tasks behind it, still in order.
void MainThreadQueue::run_waiting_tasks() {
  {
    std::lock_guard lock(m_tasks_lock);
    m_wake_posted = false;
  }
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(m_tasks_lock);
      if (m_tasks.empty()) return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
  }
}

LRESULT MainThreadQueue::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == wake_message) {
    run_waiting_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace orvalia::windows_port
