#pragma once
// Recording stand-ins for the port: a shell whose main-thread queue the test drains, a system with
// predictable random bytes and a settable executable path, and windows that record the scripts
// they evaluate and the requests made to them.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform.hpp"
#include "window.hpp"

namespace orvalia::testing {

// The run's invoke key as a page receives it, read back from the initialisation script.
inline std::string invoke_key_in(const std::string& init_script) {
  const std::string marker = "const invokeKey = JSON.parse('\"";
  const auto at = init_script.find(marker);
  return at == std::string::npos ? "" : init_script.substr(at + marker.size(), 20);
}

// What the fake window models of a real one's state.
struct FakeWindowState {
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool foreground = true;
  bool operator==(const FakeWindowState&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const FakeWindowState& s) {
    return out << "{visible " << s.visible << ", minimized " << s.minimized << ", maximized " << s.maximized
               << ", foreground " << s.foreground << "}";
  }
};

class FakeNativeWindow final : public NativeWindow {
 public:
  explicit FakeNativeWindow(std::string url) : m_url(std::move(url)) {}
  std::string url() const override { return m_url; }
  Status show() override {
    return request("show", [](FakeWindowState& s) { s.visible = s.foreground = true; });
  }
  Status hide() override {
    return request("hide", [](FakeWindowState& s) { s.visible = s.foreground = false; });
  }
  Status unminimize() override {
    return request("unminimize", [](FakeWindowState& s) { s.minimized = false; });
  }
  Status minimize() override {
    return request("minimize", [](FakeWindowState& s) {
      s.minimized = true;
      s.foreground = false;
    });
  }
  Status focus() override {
    return request("focus", [](FakeWindowState& s) { s.foreground = s.visible && !s.minimized; });
  }
  Status maximize() override {
    return request("maximize", [](FakeWindowState& s) { s.maximized = true; });
  }
  Status unmaximize() override {
    return request("unmaximize", [](FakeWindowState& s) { s.maximized = false; });
  }
  Status start_dragging() override {
    return request("start_dragging", [](FakeWindowState&) {});
  }
  // As the close button: the observer hears the request, and the window goes away unless vetoed.
  Status close() override {
    return request("close", [this](FakeWindowState& s) {
      WindowEvent event;
      event.kind = WindowEventKind::close_requested;
      if (observer) observer->on_window_event(event);
      if (!event.vetoed()) s.visible = s.foreground = false;
    });
  }
  // The modelled state over the fixed facts.
  WindowFacts facts() const override {
    request_threads.push_back(std::this_thread::get_id());
    WindowFacts out = fixed_facts;
    out.visible = state.visible;
    out.minimized = state.minimized;
    out.maximized = state.maximized;
    out.focused = state.foreground;
    return out;
  }
  Monitors monitors() const override {
    request_threads.push_back(std::this_thread::get_id());
    return monitor_list;
  }
  void evaluate_script(const std::string& script) override {
    scripts.push_back(script);
    script_threads.push_back(std::this_thread::get_id());
  }
  // The page finishes each script at once, or, while hold_completions is set, when the test calls
  // finish_script.
  void evaluate_script_then(const std::string& script, std::function<void()> on_done) override {
    evaluate_script(script);
    if (hold_completions) {
      completions.push_back(std::move(on_done));
    } else {
      on_done();
    }
  }
  bool finish_script() {
    if (completions.empty()) return false;
    auto done = std::move(completions.front());
    completions.pop_front();
    done();
    return true;
  }
  bool hold_completions = false;
  std::deque<std::function<void()>> completions;
  // Recorded; the test answers through the kept callback.
  void ask(const MessageBoxOptions& options, std::function<void(bool)> on_answer) override {
    questions.push_back(options);
    answer_question = std::move(on_answer);
  }
  std::vector<MessageBoxOptions> questions;
  std::function<void(bool)> answer_question;

  void set_url(std::string url) { m_url = std::move(url); }
  WindowObserver* observer = nullptr;  // hears close requests
  WindowFacts fixed_facts;
  Monitors monitor_list;
  std::vector<std::string> scripts;
  std::vector<std::thread::id> script_threads;  // where each script was evaluated
  std::vector<std::string> requests;
  mutable std::vector<std::thread::id> request_threads;  // where each request and query was made
  bool fail_requests = false;
  std::set<std::string> failing;  // names of the requests that fail
  FakeWindowState state;

 private:
  // A failing request is recorded and has no effect.
  template <class Effect>
  Status request(const std::string& name, Effect effect) {
    requests.push_back(name);
    request_threads.push_back(std::this_thread::get_id());
    if (fail_requests || failing.contains(name)) return Error{name + " failed"};
    effect(state);
    return Status::success();
  }
  std::string m_url;
};

// An icon that a tray host shows until the test says otherwise.
class FakeTrayIcon final : public TrayIcon {
 public:
  bool shown() const override { return is_shown; }
  bool is_shown = true;
};

class FakeShell final : public Shell {
 public:
  Status start_event_loop() override { return Status::success(); }
  // Keeps the handler: raise_tray_event is the user acting on the icon.
  Result<std::unique_ptr<TrayIcon>> create_tray(const TrayDefinition&, std::span<const std::uint8_t>,
                                                std::function<void(const TrayEvent&)> on_event) override {
    raise_tray_event = std::move(on_event);
    auto icon = std::make_unique<FakeTrayIcon>();
    tray = icon.get();
    return std::unique_ptr<TrayIcon>(std::move(icon));
  }
  Result<std::unique_ptr<NativeWindow>> create_window(const WebViewOptions& options, WindowObserver& observer) override {
    auto window = std::make_unique<FakeNativeWindow>(options.url);
    window->observer = &observer;
    windows.push_back({window.get(), &observer, options.document_scripts});
    return std::unique_ptr<NativeWindow>(std::move(window));
  }
  void post_to_main(std::function<void()> task) override {
    const std::lock_guard lock(m_lock);
    m_tasks.push_back(std::move(task));
  }
  [[noreturn]] void run_event_loop() override { std::abort(); }

  struct CreatedWindow {
    FakeNativeWindow* native;
    WindowObserver* observer;  // the window's events go here
    std::vector<std::string> document_scripts;
  };
  std::vector<CreatedWindow> windows;
  std::function<void(const TrayEvent&)> raise_tray_event;
  FakeTrayIcon* tray = nullptr;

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

  SystemErrorCode executable_path(ExecutablePathForm, std::optional<std::string>& path) const override {
    ++path_requests;
    path = executable;
    return executable_error;
  }
  std::string error_message(SystemErrorCode code) const override {
    return code == 2 ? "The system cannot find the file specified." : "System error " + std::to_string(code) + ".";
  }

  std::filesystem::path temp_directory() const override {
    return temp ? *temp : std::filesystem::temp_directory_path();
  }
  std::optional<std::string> environment_variable(const std::string& name) const override {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::string> command_line_arguments() const override { return arguments; }
  UpdateTarget update_target() const override { return {"windows", "x86_64"}; }

  std::optional<std::filesystem::path> temp;  // the system's temporary directory when set
  std::map<std::string, std::string> environment;
  std::vector<std::string> arguments;

  struct ExitCalled {
    int status;
  };
  bool random_works = true;
  std::optional<std::string> executable = "/opt/orvalia/orvalia-desktop";  // nothing: not Unicode
  SystemErrorCode executable_error = error_code::success;
  mutable int path_requests = 0;

 private:
  std::mutex m_lock;  // guards m_counter
  unsigned m_counter = 0;
};

}  // namespace orvalia::testing
