// The port's window and tray icon with the core's tray and window-event handlers, driven as a user
// would drive them: clicks on the icon arrive as the notification area's messages, menu items are
// chosen with the keyboard in the open menu, and every effect is read back from the window.
//   shell_lifecycle_probe ARTIFACTS   (a Windows path)
// Writes ARTIFACTS\ready-for-screenshot once the window shows and waits for
// ARTIFACTS\screenshot-taken; writes ARTIFACTS\report.json with every check; then ends through
// "Salir" (status 0) when every check passed, else with status 1. No web view: the window is empty.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "application.hpp"
#include "lifecycle.hpp"
#include "tray_icon.hpp"
#include "tray_image.hpp"
#include "utf16.hpp"
#include "wide_text.hpp"
#include "win32_shell.hpp"
#include "win32_window.hpp"
#include "windows_system.hpp"

namespace {

using namespace std::chrono_literals;
using orvalia::windows_port::from_wide_replacing;

class Probe {
 public:
  Probe(orvalia::Application& app, std::filesystem::path artifacts) : m_app(app), m_artifacts(std::move(artifacts)) {}

  void run();

 private:
  // Runs the function on the main thread through the shell's door and waits for it.
  template <class F>
  auto on_main(F function) -> decltype(function()) {
    using R = decltype(function());
    auto done = std::make_shared<std::promise<R>>();
    auto answer = done->get_future();
    m_app.shell().post_to_main([done, function]() mutable {
      if constexpr (std::is_void_v<R>) {
        function();
        done->set_value();
      } else {
        done->set_value(function());
      }
    });
    if (answer.wait_for(10s) != std::future_status::ready) give_up("the main thread did not run a posted task");
    return answer.get();
  }

  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      if (on_main(condition)) return true;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  void check(const std::string& name, bool passed, nlohmann::json detail = nullptr) {
    m_report.push_back({{"check", name}, {"passed", passed}, {"detail", std::move(detail)}});
    if (!passed) m_failed = true;
    std::fprintf(stderr, "%s %s\n", passed ? "ok  " : "FAIL", name.c_str());
  }

  [[noreturn]] void give_up(const std::string& why) {
    check(why, false);
    write_report();
    ExitProcess(1);
  }

  void write_report() { std::ofstream(m_artifacts / "report.json") << nlohmann::json(m_report).dump(2); }

  // The notification area's message for a mouse action over the icon.
  void tray_mouse(UINT mouse_message) {
    PostMessageW(m_tray, orvalia::windows_port::tray_callback_message, 1, mouse_message);
  }

  // Opens the menu with a right click and reads its entries ("-" for a separator); when `choose`
  // names an item, selects it with the arrow keys and takes it with Enter, else dismisses the menu.
  std::vector<std::string> use_menu(const std::string& choose);

  bool visible() { return on_main([this] { return IsWindowVisible(m_window) != FALSE; }); }
  RECT window_rect() {
    return on_main([this] {
      RECT r{};
      GetWindowRect(m_window, &r);
      return r;
    });
  }
  orvalia::NativeWindow& native() { return m_app.window("main")->native(); }

  orvalia::Application& m_app;
  std::filesystem::path m_artifacts;
  HWND m_window = nullptr;
  HWND m_tray = nullptr;
  nlohmann::json::array_t m_report;
  bool m_failed = false;
};

std::vector<std::string> Probe::use_menu(const std::string& choose) {
  tray_mouse(WM_RBUTTONUP);
  HWND menu_window = nullptr;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!menu_window && std::chrono::steady_clock::now() < end) {
    HWND found = FindWindowW(L"#32768", nullptr);
    if (found && IsWindowVisible(found)) menu_window = found;
    else std::this_thread::sleep_for(50ms);
  }
  if (!menu_window) give_up("the tray menu opened on a right click");

  std::vector<std::string> entries;
  auto* menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
  for (int i = 0, count = GetMenuItemCount(menu); i < count; ++i) {
    wchar_t text[64]{};
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_FTYPE | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = std::size(text);
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    entries.push_back(item.fType & MFT_SEPARATOR ? "-" : from_wide_replacing(text));
  }

  int downs = 0;
  for (const std::string& entry : entries) {
    if (entry == "-") continue;
    ++downs;
    if (entry == choose) break;
  }
  // The open menu reads the keyboard from the thread's message queue.
  const auto key = [menu_window](WPARAM vk) {
    PostMessageW(menu_window, WM_KEYDOWN, vk, 1);
    PostMessageW(menu_window, WM_KEYUP, vk, 0xC0000001);
  };
  if (choose.empty()) {
    key(VK_ESCAPE);
  } else {
    for (int i = 0; i < downs; ++i) key(VK_DOWN);
    key(VK_RETURN);
  }
  const auto closed_by = std::chrono::steady_clock::now() + 10s;
  while (IsWindowVisible(menu_window) && std::chrono::steady_clock::now() < closed_by) std::this_thread::sleep_for(50ms);
  if (IsWindowVisible(menu_window)) give_up("the tray menu closed after the keyboard's choice");
  return entries;
}

void Probe::run() {
  if (!wait_until([this] {
        m_window = FindWindowW(orvalia::windows_port::main_window_class, nullptr);
        return m_window && IsWindowVisible(m_window);
      })) {
    give_up("the window is shown at start");
  }
  m_tray = FindWindowW(orvalia::windows_port::tray_window_class, nullptr);
  check("the tray icon was added to the notification area",
        m_tray && on_main([this] { return m_app.tray() && m_app.tray()->shown(); }));

  // Frameless, 1280 x 800 logical pixels, titled, with an icon, on the taskbar.
  const nlohmann::json geometry = on_main([this] {
    RECT window{}, client{};
    GetWindowRect(m_window, &window);
    GetClientRect(m_window, &client);
    wchar_t title[64]{};
    GetWindowTextW(m_window, title, 64);
    const LONG_PTR extended = GetWindowLongPtrW(m_window, GWL_EXSTYLE);
    return nlohmann::json{
        {"dpi", GetDpiForWindow(m_window)},
        {"window", {window.right - window.left, window.bottom - window.top}},
        {"client", {client.right, client.bottom}},
        {"title", from_wide_replacing(title)},
        {"icon", SendMessageW(m_window, WM_GETICON, ICON_BIG, 0) != 0},
        {"taskbar", (extended & WS_EX_APPWINDOW) != 0 && (extended & WS_EX_TOOLWINDOW) == 0},
        {"foreground", GetForegroundWindow() == m_window},
    };
  });
  const unsigned dpi = geometry["dpi"];
  const nlohmann::json expected_size = {MulDiv(1280, dpi, 96), MulDiv(800, dpi, 96)};
  check("the window is 1280 x 800 logical pixels", geometry["window"] == expected_size, geometry);
  check("the window has no frame: its client area is the whole window", geometry["client"] == geometry["window"],
        geometry);
  check("the window is titled \"Orvalia\", has the icon and a taskbar button",
        geometry["title"] == "Orvalia" && geometry["icon"] == true && geometry["taskbar"] == true, geometry);
  check("the window takes the foreground when first shown", geometry["foreground"] == true, geometry);

  // The window as it looks, for the artifacts.
  std::ofstream(m_artifacts / "ready-for-screenshot") << geometry.dump();
  const auto shot_by = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(m_artifacts / "screenshot-taken") && std::chrono::steady_clock::now() < shot_by) {
    std::this_thread::sleep_for(100ms);
  }
  check("a screenshot was taken", std::filesystem::exists(m_artifacts / "screenshot-taken"));

  // A close request hides the window and vetoes the close.
  PostMessageW(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  check("a close request hides the window", wait_until([this] { return !IsWindowVisible(m_window); }));
  check("a close request leaves the window alive", on_main([this] { return IsWindow(m_window) != FALSE; }));

  // The menu, and "Abrir".
  const std::vector<std::string> entries = use_menu("Abrir");
  check("the tray menu holds Abrir, Ocultar, a separator and Salir",
        entries == std::vector<std::string>{"Abrir", "Ocultar", "-", "Salir"}, entries);
  check("\"Abrir\" shows the hidden window in the foreground",
        wait_until([this] { return IsWindowVisible(m_window) && GetForegroundWindow() == m_window; }));

  // "Ocultar", then a left click: the window comes back where it was, with its size.
  on_main([this] { SetWindowPos(m_window, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  const RECT before = window_rect();
  use_menu("Ocultar");
  check("\"Ocultar\" hides the window", wait_until([this] { return !IsWindowVisible(m_window); }));
  use_menu("Ocultar");
  check("\"Ocultar\" on a hidden window changes nothing", !visible());
  use_menu("");
  check("a dismissed menu changes nothing", !visible());
  tray_mouse(WM_LBUTTONDBLCLK);
  std::this_thread::sleep_for(500ms);
  check("a double click by itself does nothing", !visible());
  tray_mouse(WM_LBUTTONUP);
  check("a left click shows the hidden window", wait_until([this] { return IsWindowVisible(m_window) != FALSE; }));
  const RECT after = window_rect();
  check("the window comes back with its position and size",
        after.left == before.left && after.top == before.top && after.right == before.right &&
            after.bottom == before.bottom,
        {{"before", {before.left, before.top, before.right, before.bottom}},
         {"after", {after.left, after.top, after.right, after.bottom}}});

  // Hidden while maximized, back maximized.
  on_main([this] { (void)native().maximize(); });
  check("the window maximizes", wait_until([this] { return IsZoomed(m_window) != FALSE; }));
  const RECT maximized = window_rect();
  use_menu("Ocultar");
  check("a maximized window hides", wait_until([this] { return !IsWindowVisible(m_window); }));
  tray_mouse(WM_LBUTTONUP);
  check("a window hidden while maximized comes back maximized",
        wait_until([this] { return IsWindowVisible(m_window) && IsZoomed(m_window); }));
  const RECT back = window_rect();
  check("and fills the same area", back.left == maximized.left && back.top == maximized.top &&
                                       back.right == maximized.right && back.bottom == maximized.bottom);

  // Minimized, hidden, and back restored; then a left click on a minimized window restores it.
  on_main([this] { (void)native().minimize(); });
  check("the window minimizes", wait_until([this] { return IsIconic(m_window) != FALSE; }));
  use_menu("Ocultar");
  check("a minimized window hides", wait_until([this] { return !IsWindowVisible(m_window); }));
  use_menu("Abrir");
  check("a window hidden while minimized comes back restored",
        wait_until([this] { return IsWindowVisible(m_window) && !IsIconic(m_window); }));
  on_main([this] { (void)native().minimize(); });
  check("the window minimizes again", wait_until([this] { return IsIconic(m_window) != FALSE; }));
  tray_mouse(WM_LBUTTONUP);
  check("a left click restores a minimized window to its maximized state",
        wait_until([this] { return !IsIconic(m_window) && IsZoomed(m_window); }));

  write_report();
  if (m_failed) ExitProcess(1);
  use_menu("Salir");  // ends the process with status 0
  give_up("\"Salir\" ends the process");
}

}  // namespace

int main() {
  using namespace orvalia;
  windows_port::WindowsSystem system_for_arguments;
  const std::vector<std::string> arguments = system_for_arguments.command_line_arguments();
  if (arguments.size() != 1) {
    std::fprintf(stderr, "usage: shell_lifecycle_probe ARTIFACTS\n");
    return 64;
  }
  const std::filesystem::path artifacts = path_from_utf8(arguments[0]);

  static const Config config = [] {  // the window and the tray only: no update check
    Config c = build_config();
    c.updater.active = false;
    return c;
  }();
  Platform platform;
  platform.shell = std::make_unique<windows_port::Win32Shell>(windows_port::WebContent::none);
  platform.system = std::make_unique<windows_port::WindowsSystem>();

  ApplicationBuilder builder;
  builder.tray(make_tray_menu())
      .on_tray_event(handle_tray_event)
      .on_window_event(handle_window_event)
      .setup([](Application& app) {
        if (Window* main = app.window("main")) (void)main->native().show();
        return Status::success();
      });
  auto app = builder.build(config, std::move(platform), tray_image_rgba);
  if (!app) {
    std::fprintf(stderr, "cannot build the application: %s\n", app.error().text.c_str());
    return 1;
  }
  std::thread driver([&app, artifacts] { Probe(*app.value(), artifacts).run(); });
  driver.detach();
  // A watchdog: whatever hangs, the run ends.
  std::thread([] {
    std::this_thread::sleep_for(150s);
    std::fprintf(stderr, "FAIL the probe did not finish in time\n");
    ExitProcess(2);
  }).detach();
  app.value()->run();
}
