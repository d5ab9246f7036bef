// The WebView2 host against a stand-in runtime (fake_webview2_runtime.cpp) planted where the host
// looks for one: the calls it makes while it creates the web view, and in what order; page
// messages, new windows, process failures and the window's requests; failed creations.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <sstream>

#include "webview_host.hpp"
#include "webview_test_support.hpp"
#include "windows_test_support.hpp"

namespace orvalia::windows {
namespace {

using windows_port::testing::ScratchFolder;
using windows_port::testing::utf8_of;

// Splits on newlines; a final newline adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The stand-in runtime in a folder of its own, named by the documented override, and loaded here
// too so that the test can set it up and read what it recorded.
class PlantedRuntime {
 public:
  PlantedRuntime() {
    const std::filesystem::path library = m_folder.path() / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    std::filesystem::create_directories(library.parent_path());
    wchar_t test_program[MAX_PATH];
    GetModuleFileNameW(nullptr, test_program, MAX_PATH);
    std::filesystem::copy_file(std::filesystem::path(test_program).parent_path() / L"fake_webview2_runtime.dll",
                               library);
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", m_folder.path().c_str());
    m_module = LoadLibraryW(library.c_str());
  }
  // The override is cleared and the library freed in the body, which runs before m_folder is
  // destroyed, so the DLL is unloaded before its folder is removed.
  ~PlantedRuntime() {
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    if (m_module) FreeLibrary(m_module);
  }
  bool loaded() const { return m_module != nullptr; }
  std::filesystem::path profile() const { return m_folder.path() / L"pr\u00f3file"; }

  // Looks up an export and casts it through void* to the given function type; the caller must name
  // an export and give its real signature.
  template <class Function>
  Function* entry(const char* name) const {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }
  // Clears the recorded calls and sets how many environment creations fail with environment_error
  // and the HRESULT controller creation returns.
  void reset(int environment_failures = 0, HRESULT environment_error = S_OK, HRESULT controller_error = S_OK) const {
    entry<void(int, HRESULT, HRESULT)>("fake_runtime_reset")(environment_failures, environment_error, controller_error);
  }
  std::vector<std::string> calls() const { return lines_of(entry<const char*()>("fake_runtime_calls")()); }

 private:
  ScratchFolder m_folder;
  HMODULE m_module = nullptr;
};

// What the host's callbacks delivered: page messages with their source, and counts of the two
// mouse reports.
struct Heard {
  std::vector<std::pair<std::string, std::string>> messages;  // text, source
  int left_mouse_downs = 0;
  int mouse_moves = 0;
};

class WebViewHostCalls : public ::testing::Test {
 protected:
  // Clearing the runtime here keeps calls and failure settings from an earlier test out of this
  // one.
  void SetUp() override {
    ASSERT_TRUE(runtime.loaded());
    runtime.reset();
  }

  // The callbacks capture this, so a host must not outlive the fixture; the profile folder has a
  // non-ASCII name.
  Result<std::unique_ptr<WebViewHost>> create_host() {
    WebViewHostCallbacks callbacks;
    callbacks.on_message = [this](std::string_view text, std::string_view source) {
      heard.messages.emplace_back(text, source);
    };
    callbacks.on_left_mouse_down = [this] { ++heard.left_mouse_downs; };
    callbacks.on_mouse_move = [this] { ++heard.mouse_moves; };
    return WebViewHost::create(parent.handle(), testing::main_window_options(runtime.profile()),
                               std::move(callbacks));
  }

  // runtime is declared first so the override is set before any host is created and is destroyed
  // last.
  PlantedRuntime runtime;
  testing::ParentWindow parent;
  Heard heard;
};

// Creation must make exactly these twelve calls in this order, with navigation last, after the
// scripts, bounds and visibility are in place.
TEST_F(WebViewHostCalls, CreationSetsEverythingUpBeforeTheFirstNavigation) {
  auto host = create_host();
  ASSERT_TRUE(host) << host.error().text;

  const std::vector<std::string> calls = runtime.calls();
  ASSERT_EQ(calls.size(), 12u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0], "environment kind 1 profile " + utf8_of(runtime.profile()) + " arguments " +
                          default_engine_arguments + " target 86.0.616.0 language (null)");
  EXPECT_EQ(calls[1], "controller in a window");
  EXPECT_EQ(calls[2], "user agent OrvaliaDesktop-Kovra");
  EXPECT_EQ(calls[3], "listen to page messages");
  EXPECT_EQ(calls[4], "listen to new windows");
  EXPECT_EQ(calls[5], "listen to process failures");
  // The web view layer's script first: the page's channel and the mouse reports.
  EXPECT_TRUE(calls[6].starts_with("document script // The web view layer")) << calls[6];
  EXPECT_NE(calls[6].find("window.chrome.webview.postMessage(message)"), std::string::npos);
  EXPECT_NE(calls[6].find("'__WEBVIEW_LEFT_MOUSE_DOWN__'"), std::string::npos);
  EXPECT_NE(calls[6].find("'__WEBVIEW_MOUSE_MOVE__'"), std::string::npos);
  EXPECT_EQ(calls[7], "document script window.first = 1;");
  EXPECT_EQ(calls[8], "document script window.second = 2;");
  RECT client{};
  GetClientRect(parent.handle(), &client);
  // The bounds must match the parent window's client area.
  EXPECT_EQ(calls[9], "bounds 0,0," + std::to_string(client.right) + "," + std::to_string(client.bottom));
  EXPECT_EQ(calls[10], "visible 1");
  EXPECT_EQ(calls[11], "navigate https://app.orvalia.test/login?desktop=1");
}

TEST_F(WebViewHostCalls, PageEventsAndTheWindowsRequests) {
  auto host = create_host();
  ASSERT_TRUE(host) << host.error().text;
  // Reset after creation, so the list below holds only the calls these requests make.
  runtime.reset();

  const auto post = runtime.entry<void(const wchar_t*, bool)>("fake_runtime_post_message");
  // A string message reaches on_message converted to UTF-8 with the page's URL as its source; the
  // two mouse markers only bump their counters, and the message posted as an object reaches no
  // callback.
  post(L"{\"cmd\":\"x\",\"t\":\"\u00e9\"}", true);
  post(L"__WEBVIEW_LEFT_MOUSE_DOWN__", true);
  post(L"__WEBVIEW_MOUSE_MOVE__", true);
  post(L"__WEBVIEW_MOUSE_MOVE__", true);
  post(L"{\"posted\":\"as an object\"}", false);
  ASSERT_EQ(heard.messages.size(), 1u);
  EXPECT_EQ(heard.messages[0].first, "{\"cmd\":\"x\",\"t\":\"\xC3\xA9\"}");
  EXPECT_EQ(heard.messages[0].second, "https://app.orvalia.test/login?desktop=1");
  EXPECT_EQ(heard.left_mouse_downs, 1);
  EXPECT_EQ(heard.mouse_moves, 2);

  // The new-window request records no call; the process failure records the "reload" that opens
  // the list below.
  EXPECT_TRUE(runtime.entry<BOOL()>("fake_runtime_open_window")());
  runtime.entry<void()>("fake_runtime_fail_process")();

  EXPECT_EQ((*host)->url(), "https://app.orvalia.test/login?desktop=1");
  (*host)->evaluate_script("window.__answer(\"\u00e9\")");
  (*host)->set_bounds(RECT{0, 0, 1280, 800});
  (*host)->set_visible(false);
  (*host)->notify_parent_moved();
  (*host)->focus();
  // Destroying the host removes the three handlers in the order they were added and then closes
  // the controller.
  host->reset();
  EXPECT_EQ(runtime.calls(), (std::vector<std::string>{"reload", "execute window.__answer(\"\xC3\xA9\")",
                                                       "bounds 0,0,1280,800", "visible 0", "parent moved", "focus 0",
                                                       "stop listening to page messages 1",
                                                       "stop listening to new windows 2",
                                                       "stop listening to process failures 3", "close"}));
}

TEST_F(WebViewHostCalls, FailedCreationsEndWithTheirText) {
  // One failure is tried again, as the runtime's own loader does.
  runtime.reset(1, E_FAIL);
  EXPECT_TRUE(create_host());
  const std::vector<std::string> calls = runtime.calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("environment "); }),
            2);

  // Two failures outlast the one retry, and the error text carries the HRESULT.
  runtime.reset(2, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  auto host = create_host();
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().text,
            "cannot create the WebView2 environment: a running web view uses the same profile folder with other "
            "options (HRESULT 0x8007139F)");

  // A controller failure is not retried and ends creation with its own text.
  runtime.reset(0, S_OK, E_ABORT);
  host = create_host();
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().text, "cannot create the WebView2 controller (HRESULT 0x80004004)");
}

}  // namespace
}  // namespace orvalia::windows
