// The tray handler and the window-event handler, wired by the application builder to a recording
// fake shell: the requests each action makes, their order, and the window state they lead to.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "application.hpp"
#include "lifecycle.hpp"

namespace orvalia {
namespace {

// What the fake window models of a real one.
struct WindowState {
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool foreground = true;
  bool operator==(const WindowState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowState& s) {
  return out << "{visible " << s.visible << ", minimized " << s.minimized << ", maximized " << s.maximized
             << ", foreground " << s.foreground << "}";
}

// Shared by the fakes and the test: the requests made, which of them fail, the window's state.
struct Recorder {
  std::vector<std::string> requests;
  std::set<std::string> failing;
  WindowState state;
};

struct ProcessExit {
  int status;
};

class FakeWindow final : public NativeWindow {
 public:
  explicit FakeWindow(Recorder& recorder) : m_recorder(recorder) {}

  std::string url() const override { return "https://app.orvalia.test/login?desktop=1"; }
  Status show() override {
    return request("show", [](WindowState& s) { s.visible = s.foreground = true; });
  }
  Status hide() override {
    return request("hide", [](WindowState& s) { s.visible = s.foreground = false; });
  }
  Status unminimize() override {
    return request("unminimize", [](WindowState& s) { s.minimized = false; });
  }
  Status focus() override {
    return request("focus", [](WindowState& s) { s.foreground = s.visible && !s.minimized; });
  }
  void evaluate_script(const std::string&) override {}

 private:
  // A failing request is recorded and has no effect.
  template <class Effect>
  Status request(const std::string& name, Effect effect) {
    m_recorder.requests.push_back(name);
    if (m_recorder.failing.contains(name)) return Error{name + " failed"};
    effect(m_recorder.state);
    return Status::success();
  }

  Recorder& m_recorder;
};

class FakeShell final : public Shell {
 public:
  explicit FakeShell(Recorder& recorder) : m_recorder(recorder) {}

  Status start_event_loop() override { return Status::success(); }
  Result<std::unique_ptr<TrayIcon>> create_tray(const TrayDefinition&, std::span<const std::uint8_t>,
                                                std::function<void(const TrayEvent&)> on_event) override {
    raise_tray_event = std::move(on_event);
    return std::make_unique<TrayIcon>();
  }
  Result<std::unique_ptr<NativeWindow>> create_window(const WebViewSpec&, WindowObserver& observer) override {
    window_observer = &observer;
    return std::unique_ptr<NativeWindow>(std::make_unique<FakeWindow>(m_recorder));
  }
  void post_to_main(std::function<void()> task) override { task(); }
  [[noreturn]] void run_event_loop() override { std::abort(); }

  std::function<void(const TrayEvent&)> raise_tray_event;
  WindowObserver* window_observer = nullptr;

 private:
  Recorder& m_recorder;
};

class FakeSystem final : public System {
 public:
  Status fill_random(std::span<std::uint8_t> out) override {
    for (std::uint8_t& byte : out) byte = 0x2a;
    return Status::success();
  }
  std::optional<std::filesystem::path> local_app_data() const override { return std::nullopt; }
  // Ends the test's action instead of the process.
  [[noreturn]] void exit_process(int status) override { throw ProcessExit{status}; }
};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    auto shell = std::make_unique<FakeShell>(m_recorder);
    m_shell = shell.get();
    ApplicationBuilder builder;
    builder.tray(make_tray_menu()).on_tray_event(handle_tray_event).on_window_event(handle_window_event);
    static const std::array<std::uint8_t, 32 * 32 * 4> image{};
    auto app = builder.build(build_config(), Platform{std::move(shell), std::make_unique<FakeSystem>()}, image);
    ASSERT_TRUE(app.ok()) << app.error().text;
    m_app = std::move(app).value();
    ASSERT_TRUE(m_shell->raise_tray_event);
    ASSERT_NE(m_shell->window_observer, nullptr);
  }

  void tray(TrayEventKind kind, std::string item = {}) { m_shell->raise_tray_event(TrayEvent{kind, std::move(item)}); }
  void choose(std::string item) { tray(TrayEventKind::menu_item_chosen, std::move(item)); }

  // Returns whether the close was vetoed.
  bool window_event(WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    m_shell->window_observer->on_window_event(event);
    return event.vetoed();
  }

  Recorder m_recorder;
  FakeShell* m_shell = nullptr;
  std::unique_ptr<Application> m_app;
};

using Requests = std::vector<std::string>;
const Requests bring_back = {"show", "unminimize", "focus"};

TEST_F(Lifecycle, TrayMenuIsOpenHideSeparatorQuit) {
  const TrayDefinition menu = make_tray_menu();
  ASSERT_EQ(menu.menu.size(), 4u);
  const std::array<std::pair<std::string, std::string>, 4> expected = {
      {{"open", "Abrir"}, {"hide", "Ocultar"}, {"", ""}, {"quit", "Salir"}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool separator = i == 2;
    EXPECT_EQ(menu.menu[i].kind, separator ? TrayMenuEntry::Kind::separator : TrayMenuEntry::Kind::item) << i;
    EXPECT_EQ(menu.menu[i].id, expected[i].first);
    EXPECT_EQ(menu.menu[i].title, expected[i].second);
  }
}

// Every transition of the window's life, from the state it starts in to the one it ends in.
TEST_F(Lifecycle, StateTable) {
  enum class Trigger { hide_item, close_request, open_item, left_click };
  struct Row {
    const char* name;
    WindowState before;
    Trigger trigger;
    Requests requests;
    WindowState after;
  };
  const WindowState shown{true, false, false, true};
  const WindowState shown_behind{true, false, false, false};
  const WindowState shown_maximized_behind{true, false, true, false};
  const WindowState shown_minimized{true, true, false, false};
  const WindowState hidden{false, false, false, false};
  const WindowState hidden_maximized{false, false, true, false};
  const WindowState hidden_minimized{false, true, false, false};
  const WindowState shown_maximized{true, false, true, true};
  const Row rows[] = {
      {"normal, Ocultar", shown, Trigger::hide_item, {"hide"}, hidden},
      {"normal, close", shown, Trigger::close_request, {"hide"}, hidden},
      {"maximized, Ocultar", shown_maximized, Trigger::hide_item, {"hide"}, hidden_maximized},
      {"maximized, close", shown_maximized, Trigger::close_request, {"hide"}, hidden_maximized},
      {"minimized, Ocultar", shown_minimized, Trigger::hide_item, {"hide"}, hidden_minimized},
      {"minimized, close", shown_minimized, Trigger::close_request, {"hide"}, hidden_minimized},
      {"hidden, Ocultar", hidden, Trigger::hide_item, {"hide"}, hidden},
      {"hidden, Abrir", hidden, Trigger::open_item, bring_back, shown},
      {"hidden, left click", hidden, Trigger::left_click, bring_back, shown},
      {"hidden maximized, Abrir", hidden_maximized, Trigger::open_item, bring_back, shown_maximized},
      {"hidden minimized, Abrir", hidden_minimized, Trigger::open_item, bring_back, shown},
      {"hidden minimized, left click", hidden_minimized, Trigger::left_click, bring_back, shown},
      {"minimized, Abrir", shown_minimized, Trigger::open_item, bring_back, shown},
      {"minimized, left click", shown_minimized, Trigger::left_click, bring_back, shown},
      {"behind others, Abrir", shown_behind, Trigger::open_item, bring_back, shown},
      {"behind others, left click", shown_behind, Trigger::left_click, bring_back, shown},
      {"maximized behind others, left click", shown_maximized_behind, Trigger::left_click, bring_back,
       shown_maximized},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_recorder.requests.clear();
    m_recorder.state = row.before;
    switch (row.trigger) {
      case Trigger::hide_item: choose("hide"); break;
      case Trigger::open_item: choose("open"); break;
      case Trigger::left_click: tray(TrayEventKind::left_click); break;
      case Trigger::close_request: EXPECT_TRUE(window_event(WindowEventKind::close_requested)); break;
    }
    EXPECT_EQ(m_recorder.requests, row.requests);
    EXPECT_EQ(m_recorder.state, row.after);
  }
}

TEST_F(Lifecycle, QuitExitsWithZeroAndTouchesNothing) {
  for (const WindowState& before : {WindowState{true, false, false, true}, WindowState{false, true, true, false}}) {
    m_recorder.state = before;
    try {
      choose("quit");
      ADD_FAILURE() << "\"quit\" returned";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    EXPECT_TRUE(m_recorder.requests.empty());
    EXPECT_EQ(m_recorder.state, before);
  }
}

// A failing request is ignored; the remaining ones are still made, in their order.
TEST_F(Lifecycle, FailedRequestsDoNotStopTheNextOnes) {
  const std::vector<std::set<std::string>> failures = {
      {"show"}, {"unminimize"}, {"focus"}, {"show", "unminimize", "focus"}};
  for (const auto& failing : failures) {
    m_recorder.failing = failing;
    m_recorder.requests.clear();
    choose("open");
    EXPECT_EQ(m_recorder.requests, bring_back);
    m_recorder.requests.clear();
    tray(TrayEventKind::left_click);
    EXPECT_EQ(m_recorder.requests, bring_back);
  }

  m_recorder.failing = {"hide"};
  m_recorder.requests.clear();
  choose("hide");
  EXPECT_TRUE(window_event(WindowEventKind::close_requested)) << "a failed hide still vetoes the close";
  EXPECT_EQ(m_recorder.requests, (Requests{"hide", "hide"}));
  EXPECT_TRUE(m_recorder.state.visible);
}

TEST_F(Lifecycle, OtherTrayEventsAndItemsDoNothing) {
  tray(TrayEventKind::right_click);
  tray(TrayEventKind::double_click);
  for (const char* item : {"", "Open", "open ", "Abrir", "quit2", "separator"}) choose(item);
  EXPECT_TRUE(m_recorder.requests.empty());
}

TEST_F(Lifecycle, OnlyACloseRequestIsHandled) {
  for (WindowEventKind kind :
       {WindowEventKind::resized, WindowEventKind::moved, WindowEventKind::destroyed, WindowEventKind::focused,
        WindowEventKind::blurred, WindowEventKind::scale_changed, WindowEventKind::file_drop_hover,
        WindowEventKind::file_drop, WindowEventKind::file_drop_cancelled, WindowEventKind::theme_changed}) {
    EXPECT_FALSE(window_event(kind)) << static_cast<int>(kind);
  }
  EXPECT_TRUE(m_recorder.requests.empty());
}

}  // namespace
}  // namespace orvalia
