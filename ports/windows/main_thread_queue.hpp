#pragma once
// The one door from any thread into the main thread: tasks wait in a locked queue, and a message
// posted to a hidden message-only window makes the message loop run them, in posting order.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "result.hpp"

namespace orvalia::windows_port {

class MainThreadQueue {
 public:
  // Main thread: makes the message window, which belongs to the calling thread.
  static Result<std::unique_ptr<MainThreadQueue>> create();
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Thread-safe.
  void post(std::function<void()> task);

  LRESULT handle_message(HWND window, UINT message, WPARAM w, LPARAM l);

 private:
  MainThreadQueue() = default;
  void run_waiting_tasks();

  HWND m_window = nullptr;
  // Guards m_tasks and m_wake_posted.
  std::mutex m_tasks_lock;
  std::deque<std::function<void()>> m_tasks;
  // A wake-up message is on its way; the next post need not send another.
  bool m_wake_posted = false;
};

}  // namespace orvalia::windows_port
