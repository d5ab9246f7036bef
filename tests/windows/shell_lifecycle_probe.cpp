// The port's window and tray icon with the core's tray and window-event handlers, driven as a user
// would drive them: clicks on the icon arrive as the notification area's messages (and, where it
// matters that Wine's notification area sends them, as real clicks on the icon in its taskbar),
// menu items are chosen with the keyboard in the open menu, the yes/no box is answered with its
// buttons, and every effect is read back from the window.
//   shell_lifecycle_probe ARTIFACTS   (a Windows path)
// Writes ARTIFACTS\ready-for-screenshot once the window shows and waits for
// ARTIFACTS\screenshot-taken; writes ARTIFACTS\report.json with every check; then ends through
// "Salir" (status 0) when every check passed, else with status 1. No web view: the window is empty.
#include <windows.h>
#include <shellapi.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

  // A visible window of the class (and title), once it appears; null after ten seconds. Menus
  // ("#32768") and message boxes ("#32770") have the system's class names.
  static HWND wait_for_window(const wchar_t* class_name, const wchar_t* title) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    do {
      HWND found = FindWindowW(class_name, title);
      if (found && IsWindowVisible(found)) return found;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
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

  // A real click on the icon where Wine's taskbar draws it: the notification area at the taskbar's
  // right end, where ours is the only icon. Returns the point clicked.
  std::optional<POINT> click_icon_in_taskbar(DWORD down, DWORD up);
  void check_resize_band();
  void check_question_box();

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
  HWND menu_window = wait_for_window(L"#32768", nullptr);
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

std::optional<POINT> Probe::click_icon_in_taskbar(DWORD down, DWORD up) {
  HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  if (!taskbar) return std::nullopt;
  RECT bar{};
  GetWindowRect(taskbar, &bar);
  const POINT at{bar.right - 8, (bar.top + bar.bottom) / 2};
  SetCursorPos(at.x, at.y);
  INPUT press[2]{};
  press[0].type = press[1].type = INPUT_MOUSE;
  press[0].mi.dwFlags = down;
  press[1].mi.dwFlags = up;
  SendInput(2, press, sizeof(INPUT));
  return at;
}

// The band along the inside of the edges, 5 pixels wide at 96 DPI, while the window is not
// maximized; the window is at its normal size here.
void Probe::check_resize_band() {
  const RECT r = window_rect();
  const unsigned dpi = on_main([this] { return GetDpiForWindow(m_window); });
  const LONG mid_x = (r.left + r.right) / 2, mid_y = (r.top + r.bottom) / 2;
  const struct {
    LONG x, y;
    LRESULT expected;
  } cases[] = {
      {r.left, mid_y, HTLEFT},           {r.left + 4, mid_y, HTLEFT},
      {r.left + 5, mid_y, HTCLIENT},     {r.right - 1, mid_y, HTRIGHT},
      {r.right - 5, mid_y, HTRIGHT},     {r.right - 6, mid_y, HTCLIENT},
      {mid_x, r.top, HTTOP},             {mid_x, r.top + 5, HTCLIENT},
      {mid_x, r.bottom - 5, HTBOTTOM},   {mid_x, r.bottom - 6, HTCLIENT},
      {r.left + 2, r.top + 2, HTTOPLEFT}, {r.right - 2, r.top + 1, HTTOPRIGHT},
      {r.left + 1, r.bottom - 1, HTBOTTOMLEFT}, {r.right - 3, r.bottom - 3, HTBOTTOMRIGHT},
      {mid_x, mid_y, HTCLIENT},
  };
  nlohmann::json wrong = nlohmann::json::array();
  for (const auto& c : cases) {
    const LRESULT hit = on_main([this, &c] { return SendMessageW(m_window, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)); });
    if (hit != c.expected) wrong.push_back({{"x", c.x - r.left}, {"y", c.y - r.top}, {"hit", hit}, {"expected", c.expected}});
  }
  check("the resize band is 5 pixels wide along each edge and corner at 96 DPI", dpi == 96 && wrong.empty(),
        {{"dpi", dpi}, {"wrong", wrong}});
}

// The yes/no box: modal to the window, the buttons carrying the labels asked for, and the answer
// given by the button pressed.
void Probe::check_question_box() {
  for (const bool first : {false, true}) {
    auto answered = std::make_shared<std::promise<bool>>();
    auto answer = answered->get_future();
    m_app.shell().post_to_main([this, answered] {
      orvalia::MessageBoxOptions options;
      options.title = "Actualización disponible";
      options.text = "¿Instalar la versión 0.2.0 ahora?";
      options.kind = orvalia::MessageBoxKind::warning;
      options.first_button = "Instalar";
      options.second_button = "Más tarde";
      native().ask(options, [answered](bool yes) { answered->set_value(yes); });
    });
    HWND box = wait_for_window(L"#32770", L"Actualización disponible");
    if (!box) give_up("the question box appeared");
    wchar_t yes[32]{}, no[32]{};
    GetDlgItemTextW(box, IDYES, yes, 32);
    GetDlgItemTextW(box, IDNO, no, 32);
    const nlohmann::json seen = {{"first", from_wide_replacing(yes)},
                                 {"second", from_wide_replacing(no)},
                                 {"owned", GetWindow(box, GW_OWNER) == m_window},
                                 {"owner_disabled", !IsWindowEnabled(m_window)}};
    check("the question box is modal to the window and carries the labels asked for",
          seen["first"] == "Instalar" && seen["second"] == "Más tarde" && seen["owned"] == true &&
              seen["owner_disabled"] == true,
          seen);
    // The box's own loop runs on the main thread: tasks posted meanwhile must still run.
    check("tasks posted to the main thread run while the box is open", on_main([] { return true; }));
    const int button = first ? IDYES : IDNO;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    if (answer.wait_for(10s) != std::future_status::ready) give_up("the question box answered");
    check(first ? "the first button answers yes" : "the second button answers no", answer.get() == first);
  }
  check("the window is enabled again after the box", on_main([this] { return IsWindowEnabled(m_window) != FALSE; }));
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

  check_question_box();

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
  check_resize_band();
  use_menu("Ocultar");
  check("\"Ocultar\" hides the window", wait_until([this] { return !IsWindowVisible(m_window); }));
  use_menu("Ocultar");
  check("\"Ocultar\" on a hidden window changes nothing", !visible());
  use_menu("");
  check("a dismissed menu changes nothing", !visible());
  tray_mouse(WM_LBUTTONDBLCLK);
  std::this_thread::sleep_for(500ms);
  check("a double click by itself does nothing", !visible());
  // The taskbar announced as re-created while it still holds the icon, then after it lost it (as
  // when Explorer restarts): the icon stays, and comes back.
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  SendMessageW(m_tray, taskbar_created, 0, 0);
  check("the icon stays shown when the taskbar is announced while it holds the icon",
        on_main([this] { return m_app.tray()->shown(); }));
  NOTIFYICONDATAW ours{};
  ours.cbSize = sizeof(ours);
  ours.hWnd = m_tray;
  ours.uID = 1;
  const bool removed = Shell_NotifyIconW(NIM_DELETE, &ours) != FALSE;
  SendMessageW(m_tray, taskbar_created, 0, 0);
  check("the icon is added again when the taskbar is re-created",
        removed && on_main([this] { return m_app.tray()->shown(); }));
  const bool clicked = click_icon_in_taskbar(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP).has_value();
  check("a left click on the icon in the notification area shows the hidden window",
        clicked && wait_until([this] { return IsWindowVisible(m_window) != FALSE; }));
  const RECT after = window_rect();
  check("the window comes back with its position and size",
        after.left == before.left && after.top == before.top && after.right == before.right &&
            after.bottom == before.bottom,
        {{"before", {before.left, before.top, before.right, before.bottom}},
         {"after", {after.left, after.top, after.right, after.bottom}}});

  // The menu from a real right click, away from the window.
  if (const std::optional<POINT> at = click_icon_in_taskbar(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP)) {
    HWND menu_window = wait_for_window(L"#32768", nullptr);
    RECT menu{};
    if (menu_window) GetWindowRect(menu_window, &menu);
    check("a right click on the icon opens the menu with its bottom edge at the cursor",
          menu_window && menu.bottom == at->y, {{"cursor_y", at->y}, {"menu_bottom", menu.bottom}});
    if (menu_window) {
      PostMessageW(menu_window, WM_KEYDOWN, VK_ESCAPE, 1);
      for (int i = 0; i < 200 && IsWindowVisible(menu_window); ++i) std::this_thread::sleep_for(50ms);
    }
    check("dismissing the menu leaves the window as it was",
          !IsWindowVisible(menu_window) && on_main([this] { return IsWindowVisible(m_window) && !IsZoomed(m_window); }));
  } else {
    check("the taskbar's notification area exists", false);
  }

  // Hidden while maximized, back maximized.
  on_main([this] { (void)native().maximize(); });
  check("the window maximizes", wait_until([this] { return IsZoomed(m_window) != FALSE; }));
  const RECT maximized = window_rect();
  const RECT work = on_main([this] {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
  });
  const RECT client = on_main([this] {
    RECT c{};
    GetClientRect(m_window, &c);
    return c;
  });
  const RECT work_size{0, 0, work.right - work.left, work.bottom - work.top};
  check("a maximized window's client area is the work area: no frame", EqualRect(&client, &work_size) != FALSE,
        {{"window", {maximized.left, maximized.top, maximized.right, maximized.bottom}},
         {"client", {client.right, client.bottom}},
         {"work", {work.left, work.top, work.right, work.bottom}}});
  check("a maximized window has no resize band",
        on_main([this, &maximized] {
          return SendMessageW(m_window, WM_NCHITTEST, 0, MAKELPARAM(maximized.left + 1, maximized.top + 300));
        }) == HTCLIENT);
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
