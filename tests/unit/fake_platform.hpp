#pragma once
// Recording stand-ins for the port: a shell whose main-thread queue the test drains, a system with
// predictable random bytes, and windows that record the scripts they evaluate.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform.hpp"
#include "window.hpp"

namespace orvalia::testing {

class FakeNativeWindow final : public NativeWindow {
 public:
  explicit FakeNativeWindow(std::string url) : m_url(std::move(url)) {}
  std::string url() const override { return m_url; }
  Status show() override { return record("show"); }
  Status hide() override { return record("hide"); }
  Status unminimize() override { return record("unminimize"); }
  Status focus() override { return record("focus"); }
  void evaluate_script(const std::string& script) override { scripts.push_back(script); }

  void set_url(std::string url) { m_url = std::move(url); }
  std::vector<std::string> scripts;
  std::vector<std::string> requests;
  bool fail_requests = false;

 private:
  Status record(const char* name) {
    requests.emplace_back(name);
    return fail_requests ? Status(Error{std::string(name) + " failed"}) : Status::success();
  }
  std::string m_url;
};

class FakeShell final : public Shell {
 public:
  Status start_event_loop() override { return Status::success(); }
  Result<std::unique_ptr<TrayIcon>> create_tray(const TrayDefinition&, std::span<const std::uint8_t>,
                                                std::function<void(const TrayEvent&)>) override {
    return Error{"no tray in this fake"};
  }
  Result<std::unique_ptr<NativeWindow>> create_window(const WebViewSpec&, WindowObserver&) override {
    return Error{"no windows in this fake"};
  }
  void post_to_main(std::function<void()> task) override {
    const std::lock_guard lock(m_lock);
    m_tasks.push_back(std::move(task));
  }
  [[noreturn]] void run_event_loop() override { std::abort(); }

  // Runs what workers handed to the main thread, until nothing is left.
  std::size_t run_pending() {
    std::size_t ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        const std::lock_guard lock(m_lock);
        if (m_tasks.empty()) return ran;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      task();
      ++ran;
    }
  }

 private:
  std::mutex m_lock;  // guards m_tasks
  std::deque<std::function<void()>> m_tasks;
};

class FakeSystem final : public System {
 public:
  Status fill_random(std::span<std::uint8_t> out) override {
    if (!random_works) return Error{"no entropy"};
    const std::lock_guard lock(m_lock);
    for (auto& b : out) b = static_cast<std::uint8_t>(m_counter++ * 37 + 11);
    return Status::success();
  }
  std::optional<std::filesystem::path> local_app_data() const override { return std::nullopt; }
  [[noreturn]] void exit_process(int status) override { throw ExitCalled{status}; }

  struct ExitCalled {
    int status;
  };
  bool random_works = true;

 private:
  std::mutex m_lock;  // guards m_counter
  unsigned m_counter = 0;
};

}  // namespace orvalia::testing
