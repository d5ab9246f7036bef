/*
 * Drives MainThreadTasks from a message-only window. post queues a task and posts a wake message,
 * and the window procedure runs one slice of tasks on that message or on the resume timer. When a
 * slice leaves tasks behind, a timer of the minimum period brings the next slice. If the timer
 * cannot be set, a wake message is posted instead.
 */
#include "main_thread_queue.hpp"

#include "window_class.hpp"

namespace orvalia::windows_port {

namespace {

constexpr wchar_t class_name[] = L"OrvaliaMainThreadQueue";
// WM_APP + 1 lies in the range left free for an application's own messages.
constexpr UINT wake_message = WM_APP + 1;
constexpr UINT_PTR resume_timer = 1;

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
  if (m_tasks.push(std::move(task))) wake();
}

// Without the message the tasks would wait for the next post; a full message queue is the only
// failure, and then the next post tries again.
void MainThreadQueue::wake() {
  if (!PostMessageW(m_window, wake_message, 0, 0)) m_tasks.wake_failed();
}

void MainThreadQueue::run_some_tasks() {
  if (m_tasks.run_some() && !SetTimer(m_window, resume_timer, USER_TIMER_MINIMUM, nullptr)) wake();
}

LRESULT MainThreadQueue::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == wake_message) {
    run_some_tasks();
    return 0;
  }
  if (message == WM_TIMER && w == resume_timer) {
    // The timer is killed first so that it fires once per slice; run_some_tasks sets it again
    // while tasks remain.
    KillTimer(window, resume_timer);
    run_some_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace orvalia::windows_port
