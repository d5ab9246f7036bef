#pragma once
// What the WebView2 host's tests share: a parent window and the options of window main.
#include <windows.h>

#include <filesystem>

#include "config.hpp"
#include "platform.hpp"

namespace orvalia::windows::testing {

// A plain window of the test's, as the shell would make for the web view; without a display, a
// window that only receives messages.
class ParentWindow {
 public:
  ParentWindow() {
    m_window = CreateWindowExW(0, L"STATIC", L"web view test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!m_window) {
      m_window = CreateWindowExW(0, L"STATIC", L"web view test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
  }
  ~ParentWindow() {
    if (m_window) DestroyWindow(m_window);
  }
  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;
  HWND handle() const { return m_window; }

 private:
  HWND m_window = nullptr;
};

// Window main's web view on the application's login page, with two document scripts of the core's.
inline WebViewOptions main_window_options(const std::filesystem::path& profile) {
  static const WindowConfig window = [] {
    WindowConfig config;
    config.label = "main";
    config.user_agent = "OrvaliaDesktop-Kovra";
    return config;
  }();
  WebViewOptions options;
  options.window = &window;
  options.url = "https://app.orvalia.test/login?desktop=1";
  options.profile_dir = profile;
  options.document_scripts = {"window.first = 1;", "window.second = 2;"};
  return options;
}

}  // namespace orvalia::windows::testing
