#pragma once
// The one door from any thread into the main thread: tasks wait in the core's task queue, and a
// message posted to a hidden message-only window makes the message loop run them, in posting order.
// Tasks left after a slice are taken up again on a zero-length timer, whose message comes after
// input and painting, so that a flood of tasks does not hold the window.
#include <windows.h>

#include <functional>
#include <memory>

#include "main_thread_tasks.hpp"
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
  void wake();
  void run_some_tasks();

  HWND m_window = nullptr;
  MainThreadTasks m_tasks;
};

}  // namespace orvalia::windows_port
