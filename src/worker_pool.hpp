#pragma once
// The shared asynchronous run time: a fixed set of worker threads that run facilities, native
// listeners, toasts and updates. Results reach the main thread through Shell::post_to_main.
#include <functional>
#include <memory>

namespace orvalia {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 0);  // 0: one per core, at least two
  ~WorkerPool();                               // waits for the tasks already queued
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Thread-safe.
  void spawn(std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace orvalia
