// A stand-in for the WebView2 runtime's client library, for the host's tests under Wine (which has
// no runtime): it creates an environment, a controller and a web view that record every call the
// host makes, answers creations and script registrations later through the message loop as the
// runtime does, and lets the test raise the web view's events. It shares the host's declarations,
// so it proves the host's calls and their order, not the vtable layout (the build checks that).
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "com_object.hpp"

namespace {

using orvalia::windows::ComObject;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Every slot of an interface answering E_NOTIMPL; the fakes override what the host calls.
#define FAKE_NOT_IMPLEMENTED(method, ...) \
  HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { return E_NOTIMPL; }
// FAKE_BASE(name) declares NotImplemented<name> over ComObject<name> and applies the interface's
// ORVALIA_WV2_SLOTS_ list to FAKE_NOT_IMPLEMENTED, so every slot in that list returns E_NOTIMPL
// until a fake overrides it.
#define FAKE_BASE(name) \
  struct NotImplemented##name : ComObject<name> { ORVALIA_WV2_SLOTS_##name(FAKE_NOT_IMPLEMENTED) };
FAKE_BASE(ICoreWebView2Environment)
FAKE_BASE(ICoreWebView2Controller)
FAKE_BASE(ICoreWebView2)
FAKE_BASE(ICoreWebView2WebMessageReceivedEventArgs)
FAKE_BASE(ICoreWebView2NewWindowRequestedEventArgs)
FAKE_BASE(ICoreWebView2ProcessFailedEventArgs)
// The settings' two tables in one object.
struct NotImplementedSettings : ComObject<ICoreWebView2Settings2> {
  // Both slot lists go into one class because ICoreWebView2Settings2 extends
  // ICoreWebView2Settings, so one object answers for both tables.
  ORVALIA_WV2_SLOTS_ICoreWebView2Settings(FAKE_NOT_IMPLEMENTED)
  ORVALIA_WV2_SLOTS_ICoreWebView2Settings2(FAKE_NOT_IMPLEMENTED)
};

// One log shared by every fake object, in call order; only fake_runtime_reset empties it.
std::vector<std::string> calls;
// Holds the text fake_runtime_calls returns, so that pointer stays valid until fake_runtime_calls
// runs again.
std::string joined_calls;
// Counts how many environment creations still fail with environment_failure before creations start
// to succeed.
int environment_failures_left = 0;
HRESULT environment_failure = S_OK;
// When this is a failure code, every controller creation answered afterwards fails with it.
HRESULT controller_failure = S_OK;

// Converts in two passes: the first asks for the size including the terminator, and the second
// fills a string one character shorter. A null pointer logs as "(null)", and a failed conversion
// (size 0) gives an empty string.
std::string utf8(LPCWSTR text) {
  if (!text) return "(null)";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  return result;
}

// The string is allocated with CoTaskMemAlloc, so the host frees it with CoTaskMemFree as COM out
// strings require.
LPWSTR copy(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(out, text.c_str());
  return out;
}

// Answers that the runtime gives later, from the message loop of the thread that asked.
std::deque<std::function<void()>> later;
// Each timer is killed first so it fires only once. The loop then drains the whole queue,
// including tasks queued by tasks run during the drain; later timers that find the queue empty
// only kill themselves.
void CALLBACK run_later(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  while (!later.empty()) {
    auto task = std::move(later.front());
    later.pop_front();
    task();
  }
}
// A zero-delay thread timer runs the queue only when the asking thread next dispatches messages,
// so no answer runs inside the call that asked for it.
void answer_later(std::function<void()> task) {
  later.push_back(std::move(task));
  SetTimer(nullptr, 0, 0, run_later);
}

// Takes a reference so the handler outlives the host's own release until the deferred task
// releases it; a null handler passes through untouched.
template <class Handler>
Handler* kept(Handler* handler) {
  if (handler) handler->AddRef();
  return handler;
}

// Only the user agent is recorded; every other settings call returns E_NOTIMPL.
struct Settings final : NotImplementedSettings {
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    calls.push_back("user agent " + utf8(agent));
    return S_OK;
  }
};

struct WebMessageArgs final : NotImplementedICoreWebView2WebMessageReceivedEventArgs {
  WebMessageArgs(std::wstring message, bool as_string, std::wstring source)
      : m_message(std::move(message)), m_as_string(as_string), m_source(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = copy(m_source);
    return S_OK;
  }
  // When the test posts a message that is not a string, the call fails with E_INVALIDARG and
  // leaves the out pointer null.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    *message = nullptr;
    if (!m_as_string) return E_INVALIDARG;
    *message = copy(m_message);
    return S_OK;
  }
  std::wstring m_message;
  bool m_as_string;
  std::wstring m_source;
};

struct NewWindowArgs final : NotImplementedICoreWebView2NewWindowRequestedEventArgs {
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  BOOL handled = FALSE;
};

struct ProcessFailedArgs final : NotImplementedICoreWebView2ProcessFailedEventArgs {
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    return S_OK;
  }
};

struct WebView final : NotImplementedICoreWebView2 {
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = new Settings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = copy(source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    calls.push_back("navigate " + utf8(uri));
    // The new address becomes the source that get_Source and posted page messages report.
    source = uri;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // One line per call: the script's line breaks are written as \n.
    std::string text = utf8(script);
    // Each line break is replaced by the two characters backslash and n, and the search then skips
    // past them. For example, "a" newline "b" logs as a\nb on one line.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
    calls.push_back("document script " + text);
    // The registration is answered later with S_OK and the id "id", from the message loop.
    answer_later([handler = kept(handler)] {
      handler->Invoke(S_OK, L"id");
      handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    calls.push_back("execute " + utf8(script));
    answer_later([handler = kept(handler)] {
      // A null completion handler is allowed here; the script is still logged.
      if (!handler) return;
      handler->Invoke(S_OK, L"null");
      handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    calls.push_back("reload");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    calls.push_back("listen to page messages");
    on_message = kept(handler);
    // Each event's registration gets its own fixed token, 1, 2 or 3, so the log's removal lines
    // show which registration the host removed.
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    calls.push_back("stop listening to page messages " + std::to_string(token.value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    calls.push_back("listen to new windows");
    on_new_window = kept(handler);
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    calls.push_back("stop listening to new windows " + std::to_string(token.value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    calls.push_back("listen to process failures");
    on_process_failed = kept(handler);
    token->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    calls.push_back("stop listening to process failures " + std::to_string(token.value));
    return S_OK;
  }

  std::wstring source = L"about:blank";
  ICoreWebView2WebMessageReceivedEventHandler* on_message = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* on_new_window = nullptr;
  ICoreWebView2ProcessFailedEventHandler* on_process_failed = nullptr;
};

// The web view of the controller created last. The fake_runtime_ event functions raise their
// events on it, so one controller creation must have been answered before they are called.
WebView* current_web_view = nullptr;

struct Controller final : NotImplementedICoreWebView2Controller {
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    // The BOOL is logged as a number, so visible 1 or visible 0.
    calls.push_back("visible " + std::to_string(visible));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    calls.push_back("bounds " + std::to_string(bounds.left) + "," + std::to_string(bounds.top) + "," +
                    std::to_string(bounds.right) + "," + std::to_string(bounds.bottom));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    calls.push_back("focus " + std::to_string(reason));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    calls.push_back("parent moved");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    calls.push_back("close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    web_view_object->AddRef();
    *web_view = web_view_object;
    return S_OK;
  }
  // Each controller creates its web view with itself, and get_CoreWebView2 returns that same
  // object with a new reference.
  WebView* web_view_object = new WebView();
};

struct Environment final : NotImplementedICoreWebView2Environment {
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // Logs whether the parent handle is a live window when the host asks.
    calls.push_back(std::string("controller in ") + (IsWindow(parent) ? "a window" : "no window"));
    answer_later([handler = kept(handler)] {
      // The failure setting is read when the answer runs, not when the controller was requested.
      if (FAILED(controller_failure)) {
        handler->Invoke(controller_failure, nullptr);
      } else {
        auto* controller = new Controller();
        current_web_view = controller->web_view_object;
        handler->Invoke(S_OK, controller);
        controller->Release();
      }
      handler->Release();
    });
    return S_OK;
  }
};

// Calls the option getter through a member pointer, converts its string and frees it with
// CoTaskMemFree; a null value logs as "(null)".
std::string option(ICoreWebView2EnvironmentOptions* options,
                   HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
  LPWSTR value = nullptr;
  (options->*getter)(&value);
  std::string text = utf8(value);
  CoTaskMemFree(value);
  return text;
}

#pragma GCC diagnostic pop

}  // namespace

extern "C" {

// The runtime's creation entry point: the leading bool is ignored. The runtime kind, profile
// folder, browser arguments, target version and language go into one log line, and the environment
// is answered later from the message loop.
__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int runtime_kind, PCWSTR user_data_folder, IUnknown* options_object,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  ICoreWebView2EnvironmentOptions* options = nullptr;
  options_object->QueryInterface(__uuidof(ICoreWebView2EnvironmentOptions), reinterpret_cast<void**>(&options));
  calls.push_back("environment kind " + std::to_string(runtime_kind) + " profile " + utf8(user_data_folder) +
                  " arguments " + option(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments) +
                  " target " + option(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion) +
                  " language " + option(options, &ICoreWebView2EnvironmentOptions::get_Language));
  options->Release();
  answer_later([handler = kept(handler)] {
    // The first environment_failures_left creations fail with environment_failure and no
    // environment; later ones succeed.
    if (environment_failures_left > 0) {
      --environment_failures_left;
      handler->Invoke(environment_failure, nullptr);
    } else {
      auto* environment = new Environment();
      handler->Invoke(S_OK, environment);
      environment->Release();
    }
    handler->Release();
  });
  return S_OK;
}

// Kept loaded: the tests read what it recorded after the host is gone.
__declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return S_FALSE; }

// Returns every recorded call, each followed by a newline, in the order the host made them.
__declspec(dllexport) const char* fake_runtime_calls() {
  joined_calls.clear();
  for (const std::string& call : calls) joined_calls += call + "\n";
  return joined_calls.c_str();
}

// Clears the log and any unanswered tasks before a test and sets how creations fail. Timers still
// pending afterwards find an empty queue.
__declspec(dllexport) void fake_runtime_reset(int environment_failures, HRESULT environment_error,
                                              HRESULT controller_error) {
  calls.clear();
  later.clear();
  environment_failures_left = environment_failures;
  environment_failure = environment_error;
  controller_failure = controller_error;
}

// The message is tagged with the web view's current source, the last address navigated to. The
// host must have registered for page messages first.
__declspec(dllexport) void fake_runtime_post_message(const wchar_t* message, bool as_string) {
  auto* args = new WebMessageArgs(message, as_string, current_web_view->source);
  current_web_view->on_message->Invoke(current_web_view, args);
  args->Release();
}

// Returns whether the host's handler marked the request handled through put_Handled.
__declspec(dllexport) BOOL fake_runtime_open_window() {
  auto* args = new NewWindowArgs();
  current_web_view->on_new_window->Invoke(current_web_view, args);
  const BOOL handled = args->handled;
  args->Release();
  return handled;
}

// Raises a process failure whose kind is always an exited render process.
__declspec(dllexport) void fake_runtime_fail_process() {
  auto* args = new ProcessFailedArgs();
  current_web_view->on_process_failed->Invoke(current_web_view, args);
  args->Release();
}
}
