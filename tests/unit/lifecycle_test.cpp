// The tray handler and the window-event handler, wired by the application builder to a recording
// fake shell: the requests each action makes, their order, and the window state they lead to.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "application.hpp"
#include "fake_platform.hpp"
#include "lifecycle.hpp"

namespace orvalia {
namespace {

using testing::FakeNativeWindow;
using testing::FakeShell;
using testing::FakeSystem;
using WindowState = testing::FakeWindowState;

// The tray and window handlers need no update check.
const Config& config_without_updates() {
  // The lambda runs once, and the static config is shared by every test in this file.
  static const Config config = [] {
    Config c = build_config();
    c.updater.active = false;
    return c;
  }();
  return config;
}

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before the shell moves into the platform; after build, the
    // application owns the shell.
    auto shell = std::make_unique<FakeShell>();
    m_shell = shell.get();
    ApplicationBuilder builder;
    builder.tray(make_tray_menu()).on_tray_event(handle_tray_event).on_window_event(handle_window_event);
    // The icon has four bytes per pixel for 32 by 32 pixels, all zero.
    static const std::array<std::uint8_t, 32 * 32 * 4> image{};
    Platform platform;  // the tray and window handlers use no command service
    platform.shell = std::move(shell);
    platform.system = std::make_unique<FakeSystem>();
    auto app = builder.build(config_without_updates(), std::move(platform), image);
    ASSERT_TRUE(app.ok()) << app.error().text;
    m_app = std::move(app).value();
    // The fake sets raise_tray_event only when a tray was built. Without this check, tray() would
    // call an empty function.
    ASSERT_TRUE(m_shell->raise_tray_event);
    ASSERT_EQ(m_shell->windows.size(), 1u);
    m_window = m_shell->windows[0].native;
  }

  void tray(TrayEventKind kind, std::string item = {}) { m_shell->raise_tray_event(TrayEvent{kind, std::move(item)}); }
  void choose(std::string item) { tray(TrayEventKind::menu_item_chosen, std::move(item)); }

  // Returns whether the close was vetoed.
  bool window_event(WindowEventKind kind) {
    // The handler records a veto on this event object, so vetoed() is read after the call returns.
    WindowEvent event;
    event.kind = kind;
    m_shell->windows[0].observer->on_window_event(event);
    return event.vetoed();
  }

  FakeShell* m_shell = nullptr;
  FakeNativeWindow* m_window = nullptr;
  std::unique_ptr<Application> m_app;
};

using Requests = std::vector<std::string>;
// Opening or left-clicking makes these three requests in this order, whatever the window's state
// before.
const Requests bring_back = {"show", "unminimize", "focus"};

TEST_F(Lifecycle, TrayMenuIsOpenHideSeparatorQuit) {
  const TrayDefinition menu = make_tray_menu();
  ASSERT_EQ(menu.menu.size(), 4u);
  const std::array<std::pair<std::string, std::string>, 4> expected = {
      {{"open", "Abrir"}, {"hide", "Ocultar"}, {"", ""}, {"quit", "Salir"}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The separator at index 2 has an empty id and an empty title.
    const bool separator = i == 2;
    EXPECT_EQ(menu.menu[i].kind, separator ? TrayMenuEntry::Kind::separator : TrayMenuEntry::Kind::item) << i;
    EXPECT_EQ(menu.menu[i].id, expected[i].first);
    EXPECT_EQ(menu.menu[i].title, expected[i].second);
  }
}

// Every transition of the window's life, from the state it starts in to the one it ends in. Where
// no tray host shows the icon, a hidden window could not come back: a close minimizes it instead.
TEST_F(Lifecycle, StateTable) {
  enum class Trigger { hide_item, close_request, open_item, left_click };
  struct Row {
    const char* name;
    WindowState before;
    Trigger trigger;
    Requests requests;
    WindowState after;
    bool icon_shown = true;
  };
  // The field order, as the rows use it, is visible, minimized, maximized, and in front.
  const WindowState shown{true, false, false, true};
  const WindowState shown_behind{true, false, false, false};
  const WindowState shown_maximized_behind{true, false, true, false};
  const WindowState shown_minimized{true, true, false, false};
  const WindowState hidden{false, false, false, false};
  const WindowState hidden_maximized{false, false, true, false};
  const WindowState hidden_minimized{false, true, false, false};
  const WindowState shown_maximized{true, false, true, true};
  // Hiding keeps the minimized and maximized flags, so a window comes back as it was maximized.
  // Bringing it back clears minimized, keeps maximized and puts it in front. Without a tray icon,
  // closing only minimizes, and a maximized window keeps its maximized flag.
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
      {"no tray, normal, close", shown, Trigger::close_request, {"minimize"}, shown_minimized, false},
      {"no tray, maximized, close", shown_maximized, Trigger::close_request, {"minimize"},
       {true, true, true, false}, false},
      {"no tray, minimized, close", shown_minimized, Trigger::close_request, {"minimize"}, shown_minimized, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows without an explicit flag leave the tray icon shown.
    m_shell->tray->is_shown = row.icon_shown;
    m_window->requests.clear();
    m_window->state = row.before;
    switch (row.trigger) {
      case Trigger::hide_item: choose("hide"); break;
      case Trigger::open_item: choose("open"); break;
      case Trigger::left_click: tray(TrayEventKind::left_click); break;
      // Every close request in the table must be vetoed, whether it hides or minimizes.
      case Trigger::close_request: EXPECT_TRUE(window_event(WindowEventKind::close_requested)); break;
    }
    EXPECT_EQ(m_window->requests, row.requests);
    EXPECT_EQ(m_window->state, row.after);
  }
}

TEST_F(Lifecycle, QuitExitsWithZeroAndTouchesNothing) {
  // The second state is hidden, minimized and maximized at once. Quit must leave even that state
  // untouched.
  for (const WindowState& before : {WindowState{true, false, false, true}, WindowState{false, true, true, false}}) {
    m_window->state = before;
    try {
      choose("quit");
      ADD_FAILURE() << "\"quit\" returned";
    } catch (const FakeSystem::ExitCalled& exit) {
      EXPECT_EQ(exit.status, 0);
    }
    EXPECT_TRUE(m_window->requests.empty());
    EXPECT_EQ(m_window->state, before);
  }
}

// A failing request is ignored; the remaining ones are still made, in their order.
TEST_F(Lifecycle, FailedRequestsDoNotStopTheNextOnes) {
  // Each set makes the fake reject those requests. Even with all three rejected, every request is
  // still made.
  const std::vector<std::set<std::string>> failures = {
      {"show"}, {"unminimize"}, {"focus"}, {"show", "unminimize", "focus"}};
  for (const auto& failing : failures) {
    m_window->failing = failing;
    m_window->requests.clear();
    choose("open");
    EXPECT_EQ(m_window->requests, bring_back);
    m_window->requests.clear();
    tray(TrayEventKind::left_click);
    EXPECT_EQ(m_window->requests, bring_back);
  }

  m_window->failing = {"hide"};
  m_window->requests.clear();
  choose("hide");
  // The first "hide" comes from the menu item and the second from the close. Both failed, so the
  // window stays visible.
  EXPECT_TRUE(window_event(WindowEventKind::close_requested)) << "a failed hide still vetoes the close";
  EXPECT_EQ(m_window->requests, (Requests{"hide", "hide"}));
  EXPECT_TRUE(m_window->state.visible);

  // With the tray icon hidden, the close takes the minimize path instead of hiding.
  m_shell->tray->is_shown = false;
  m_window->failing = {"minimize"};
  m_window->requests.clear();
  EXPECT_TRUE(window_event(WindowEventKind::close_requested)) << "a failed minimize still vetoes the close";
  EXPECT_EQ(m_window->requests, (Requests{"minimize"}));
}

TEST(LifecycleWithoutTray, CloseMinimizes) {
  auto shell = std::make_unique<FakeShell>();
  FakeShell* fake = shell.get();
  ApplicationBuilder builder;
  builder.on_window_event(handle_window_event);
  Platform platform;
  platform.shell = std::move(shell);
  platform.system = std::make_unique<FakeSystem>();
  // No tray was given to the builder, so the image is empty and the close falls back to
  // minimizing.
  auto app = builder.build(config_without_updates(), std::move(platform), {});
  ASSERT_TRUE(app.ok()) << app.error().text;
  ASSERT_EQ(fake->windows.size(), 1u);
  WindowEvent event;
  event.kind = WindowEventKind::close_requested;
  fake->windows[0].observer->on_window_event(event);
  EXPECT_TRUE(event.vetoed());
  EXPECT_EQ(fake->windows[0].native->requests, (Requests{"minimize"}));
}

TEST_F(Lifecycle, OtherTrayEventsAndItemsDoNothing) {
  tray(TrayEventKind::right_click);
  tray(TrayEventKind::double_click);
  // Item ids must match exactly. A title ("Abrir"), another case ("Open"), a trailing space and
  // unknown ids are all ignored.
  for (const char* item : {"", "Open", "open ", "Abrir", "quit2", "separator"}) choose(item);
  EXPECT_TRUE(m_window->requests.empty());
}

TEST_F(Lifecycle, OnlyACloseRequestIsHandled) {
  for (WindowEventKind kind :
       {WindowEventKind::resized, WindowEventKind::moved, WindowEventKind::destroyed, WindowEventKind::focused,
        WindowEventKind::blurred, WindowEventKind::scale_changed, WindowEventKind::file_drop_hover,
        WindowEventKind::file_drop, WindowEventKind::file_drop_cancelled, WindowEventKind::theme_changed}) {
    // Any event other than a close request is neither vetoed nor acted on.
    EXPECT_FALSE(window_event(kind)) << static_cast<int>(kind);
  }
  EXPECT_TRUE(m_window->requests.empty());
}

// The page's close request takes the close button's road: through the window-event handler, which
// hides the window and keeps it.
TEST_F(Lifecycle, APageCloseRequestIsTheCloseButtons) {
  const FakeShell::CreatedWindow& created = m_shell->windows[0];
  // The invoke key is read from the third script injected into the page. The inner message asks
  // the Window module to close.
  const json envelope = {{"cmd", "kovra"},
                         {"callback", 1},
                         {"error", 2},
                         {"__KOVRA_INVOKE_KEY__", testing::invoke_key_in(created.document_scripts.at(2))},
                         {"__kovraModule", "Window"},
                         {"message", {{"cmd", "manage"}, {"data", {{"cmd", {{"type", "close"}}}}}}}};
  created.observer->on_page_message(envelope.dump());
  // The reply is delivered asynchronously. The loop runs pending shell tasks and sleeps 5 ms when
  // none are pending, waiting about two seconds at most for the reply script.
  for (int i = 0; i < 400 && m_window->scripts.empty(); ++i) {
    if (!m_shell->run_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(m_window->scripts.size(), 1u);
  // The reply calls the page callback named by "callback": 1 with null.
  EXPECT_NE(m_window->scripts[0].find("window['_1'](null)"), std::string::npos) << m_window->scripts[0];
  // The page's close reaches the window as "close". The window-event handler then hides the
  // window, so the window ends hidden and is not destroyed.
  EXPECT_EQ(m_window->requests, (Requests{"close", "hide"}));
  EXPECT_EQ(m_window->state, (WindowState{false, false, false, false}));
}

}  // namespace
}  // namespace orvalia
