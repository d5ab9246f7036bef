/*
 * Puts a WebView2 web view into a window behind the WebViewHost interface. create builds a
 * WebView2Host and hands it out only if start succeeded, so the other members can rely on
 * m_controller and m_web_view being set. start runs in a fixed order: find and load the runtime,
 * create the environment, create the controller and its web view, set the user agent, add the
 * event handlers, register the document scripts, size and show the controller, then navigate.
 * on_web_message splits page messages between the two mouse callbacks and on_message. The
 * destructor undoes start in reverse and checks for a start that stopped part way.
 */
#include "webview_host.hpp"

#include <string_view>
#include <vector>

#include "com_object.hpp"
#include "environment_options.hpp"
#include "runtime_client.hpp"
#include "utf16.hpp"
#include "wide_text.hpp"
#include "windows_runtime_sources.hpp"

namespace orvalia::resources {
extern const std::string_view windows_layer_js;
}

namespace orvalia::windows {

namespace {

using windows_port::ComApartment;
using windows_port::ComPtr;
using windows_port::from_wide_replacing;
using windows_port::to_wide;

// The web view layer's page messages: they feed the window's edge resizing, never the bridge.
constexpr std::string_view left_mouse_down_message = "__WEBVIEW_LEFT_MOUSE_DOWN__";
constexpr std::string_view mouse_move_message = "__WEBVIEW_MOUSE_MOVE__";

// Appends the HRESULT in parentheses, as hresult_text renders it, to the description of the step
// that failed.
std::string failure_text(std::string_view what, HRESULT result) {
  return std::string(what) + " (" + hresult_text(static_cast<std::uint32_t>(result)) + ")";
}

// A text the runtime allocated, freed with it.
std::string take_text(LPWSTR text) {
  // A null pointer gives an empty string. The runtime's text is freed in every case, so callers
  // must not use the pointer afterwards.
  std::string utf8 = text ? from_wide_replacing(text) : std::string();
  CoTaskMemFree(text);
  return utf8;
}

// The only WebViewHost built on WebView2. It lives in an unnamed namespace, so WebViewHost::create
// is the only way to get one.
class WebView2Host final : public WebViewHost {
 public:
  explicit WebView2Host(WebViewHostCallbacks callbacks) : m_callbacks(std::move(callbacks)) {}
  ~WebView2Host() override;

  Status start(HWND parent, const WebViewOptions& options);

  // These forwarders dereference m_controller without a check. They are reachable only through the
  // pointer that create returns, and that pointer exists only after start succeeded.
  void set_bounds(const RECT& bounds) override { m_controller->put_Bounds(bounds); }
  void set_visible(bool visible) override { m_controller->put_IsVisible(visible ? TRUE : FALSE); }
  void notify_parent_moved() override { m_controller->NotifyParentWindowPositionChanged(); }
  void focus() override { m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }
  std::string url() const override;
  void evaluate_script(const std::string& script) override;

 private:
  Status create_controller(HWND parent);
  Status set_user_agent(const std::string& user_agent);
  Status add_document_scripts(const std::vector<std::string_view>& scripts);
  void listen();
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);

  WebViewHostCallbacks m_callbacks;
  // The runtime's objects live in this thread's single-threaded apartment; it is left last.
  ComApartment m_apartment{COINIT_APARTMENTTHREADED};
  // Holds the loaded runtime. The environment is created through it, so the destructor releases it
  // only after the COM objects.
  std::unique_ptr<RuntimeLibrary> m_library;
  ComPtr<ICoreWebView2Environment> m_environment;
  ComPtr<ICoreWebView2Controller> m_controller;
  ComPtr<ICoreWebView2> m_web_view;
  // A single no-op completion handler, made in listen and shared by every evaluate_script call, so
  // scripts run without their results being collected.
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> m_ignore_script_result;
  // Filled by the add_ calls in listen and handed back to the remove_ calls in the destructor.
  EventRegistrationToken m_message_token{};
  EventRegistrationToken m_new_window_token{};
  EventRegistrationToken m_process_failed_token{};
  // Set only at the end of listen. A start that failed earlier leaves it false, so the destructor
  // removes no handlers that were never added.
  bool m_listening = false;
};

Status WebView2Host::start(HWND parent, const WebViewOptions& options) {
  const WindowsRuntimeSources sources;
  // The runtime search reads the environment, registry, files and executable through
  // WindowsRuntimeSources. If it finds no runtime, its error becomes text and nothing else is
  // created.
  const RuntimeSearchResult search = find_runtime(sources, process_architecture());
  if (!search.runtime) return Error{environment_error_text(search.error)};
  auto library = RuntimeLibrary::load(*search.runtime);
  if (!library) return library.error();
  // Kept before the environment is created, so the destructor releases it even when a later step
  // fails.
  m_library = std::move(library.value());

  // Engine arguments that are not valid UTF-8 fail start before any environment exists.
  const auto arguments = to_wide(effective_engine_arguments(*options.window));
  if (!arguments) return Error{"the web engine's arguments are not valid text"};
  ComPtr<ICoreWebView2EnvironmentOptions> environment_options;
  *environment_options.put() = new EnvironmentOptions(*arguments);
  // A profile folder set by the runtime's documented overrides takes the place of the host's.
  std::optional<std::filesystem::path> profile = options.profile_dir;
  // Example: a profile_dir given by the host is replaced when the runtime search reported a user
  // data folder. With neither, create_environment gets an empty optional.
  if (search.runtime->user_data_folder) profile = path_from_utf8(*search.runtime->user_data_folder);
  auto environment = m_library->create_environment(profile, environment_options.get());
  if (!environment) return environment.error();
  m_environment = std::move(environment.value());

  // The controller must come first, because set_user_agent and listen both work on the m_web_view
  // that it yields.
  if (Status created = create_controller(parent); !created) return created;
  if (Status agent = set_user_agent(options.window->user_agent); !agent) return agent;
  // The handlers go in before any script or navigation, so messages posted by the first document
  // already reach on_web_message.
  listen();

  // The web view layer's script is registered first, ahead of the options' scripts, which keep
  // their own order.
  std::vector<std::string_view> scripts = {resources::windows_layer_js};
  scripts.insert(scripts.end(), options.document_scripts.begin(), options.document_scripts.end());
  if (Status added = add_document_scripts(scripts); !added) return added;

  // Sizes the view to the parent's whole client area. The window resizes it later through
  // set_bounds.
  RECT client{};
  GetClientRect(parent, &client);
  m_controller->put_Bounds(client);
  m_controller->put_IsVisible(TRUE);
  const auto url = to_wide(options.url);
  if (!url) return Error{"the application URL is not valid text"};
  // Only the start of navigation is checked here. The page's own load result is not waited for.
  if (const HRESULT navigated = m_web_view->Navigate(url->c_str()); FAILED(navigated)) {
    return Error{failure_text("cannot open " + options.url, navigated)};
  }
  return Status::success();
}

Status WebView2Host::create_controller(HWND parent) {
  // wait_for_creation is given m_controller to fill and returns the asynchronous creation's
  // result.
  HRESULT result = wait_for_creation<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
        return m_environment->CreateCoreWebView2Controller(parent, handler);
      },
      m_controller);
  if (FAILED(result)) return Error{failure_text("cannot create the WebView2 controller", result)};
  result = m_controller->get_CoreWebView2(m_web_view.put());
  // A success that yields no web view still counts as a failure, because every later step
  // dereferences m_web_view.
  if (FAILED(result) || !m_web_view) return Error{failure_text("the WebView2 controller has no web view", result)};
  return Status::success();
}

// The configured text replaces the whole user agent.
Status WebView2Host::set_user_agent(const std::string& user_agent) {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = m_web_view->get_Settings(settings.put());
  if (FAILED(result) || !settings) return Error{failure_text("cannot read the web view's settings", result)};
  // The user agent setter lives on ICoreWebView2Settings2. A runtime that does not expose it fails
  // start instead of running with the default agent.
  auto settings2 = settings.query<ICoreWebView2Settings2>(__uuidof(ICoreWebView2Settings2));
  if (!settings2) return Error{"the WebView2 runtime is too old to set the user agent"};
  const auto text = to_wide(user_agent);
  if (!text) return Error{"the user agent is not valid text"};
  result = settings2->put_UserAgent(text->c_str());
  if (FAILED(result)) return Error{failure_text("cannot set the user agent", result)};
  return Status::success();
}

// Registers the scripts in order and waits until the runtime has taken every one, so that the
// first document already runs them.
Status WebView2Host::add_document_scripts(const std::vector<std::string_view>& scripts) {
  // Shared with the completion handler through a shared_ptr, so completions that arrive after an
  // early return still find it alive.
  struct Outcome {
    std::size_t answered = 0;
    HRESULT first_failure = S_OK;
  };
  auto outcome = std::make_shared<Outcome>();
  auto handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [outcome](HRESULT result, LPCWSTR) {
        // Only the first failing HRESULT is kept, while every answer, failed or not, is counted.
        if (FAILED(result) && SUCCEEDED(outcome->first_failure)) outcome->first_failure = result;
        ++outcome->answered;
        return S_OK;
      });
  // A script that is not valid UTF-8, or that fails to register, stops the loop. Scripts
  // registered before it stay registered.
  for (const std::string_view script : scripts) {
    const auto text = to_wide(script);
    if (!text) return Error{"a document script is not valid text"};
    const HRESULT result = m_web_view->AddScriptToExecuteOnDocumentCreated(text->c_str(), handler.get());
    if (FAILED(result)) return Error{failure_text("cannot register a document script", result)};
  }
  // Runs the message loop until every completion has arrived. Example: with three scripts where
  // the second fails with E_FAIL, answered reaches 3, first_failure holds E_FAIL, and start fails.
  if (!pump_messages_until([&] { return outcome->answered == scripts.size(); })) {
    return Error{"the message loop ended while the document scripts were registered"};
  }
  if (FAILED(outcome->first_failure)) {
    return Error{failure_text("cannot register a document script", outcome->first_failure)};
  }
  return Status::success();
}

void WebView2Host::listen() {
  // evaluate_script's completion results are dropped: this handler always reports S_OK.
  m_ignore_script_result =
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; });
  auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(args); });
  // No page opens windows of its own.
  auto on_new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
  // A page whose process ended or hung comes back by loading it again.
  auto on_process_failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      [](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs*) { return sender->Reload(); });
  m_web_view->add_WebMessageReceived(on_message.get(), &m_message_token);
  m_web_view->add_NewWindowRequested(on_new_window.get(), &m_new_window_token);
  m_web_view->add_ProcessFailed(on_process_failed.get(), &m_process_failed_token);
  m_listening = true;
}

HRESULT WebView2Host::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // The bridge posts text; anything else is no message of its.
  LPWSTR posted = nullptr;
  // A message that is not a string is acknowledged with S_OK and dropped.
  if (FAILED(args->TryGetWebMessageAsString(&posted)) || !posted) return S_OK;
  const std::string text = take_text(posted);
  // Reserved strings are matched exactly. They never reach on_message, even when the matching
  // mouse callback is unset.
  if (text == left_mouse_down_message) {
    if (m_callbacks.on_left_mouse_down) m_callbacks.on_left_mouse_down();
  } else if (text == mouse_move_message) {
    if (m_callbacks.on_mouse_move) m_callbacks.on_mouse_move();
  } else if (m_callbacks.on_message) {
    LPWSTR source = nullptr;
    // If get_Source fails, source stays null and take_text passes an empty URL.
    args->get_Source(&source);
    m_callbacks.on_message(text, take_text(source));
  }
  return S_OK;
}

std::string WebView2Host::url() const {
  LPWSTR source = nullptr;
  // An empty string means the source could not be read.
  if (FAILED(m_web_view->get_Source(&source))) return {};
  return take_text(source);
}

void WebView2Host::evaluate_script(const std::string& script) {
  // Script text that is not valid UTF-8 is dropped silently, and no result or failure is reported
  // to the caller.
  if (const auto text = to_wide(script)) m_web_view->ExecuteScript(text->c_str(), m_ignore_script_result.get());
}

WebView2Host::~WebView2Host() {
  // The handlers are removed first, so that no callback runs into a host that is being torn down.
  if (m_listening) {
    m_web_view->remove_WebMessageReceived(m_message_token);
    m_web_view->remove_NewWindowRequested(m_new_window_token);
    m_web_view->remove_ProcessFailed(m_process_failed_token);
  }
  // The controller is closed before the releases. The explicit resets then let go of the web view,
  // the controller and the environment before the library they came from, and the apartment member
  // is destroyed after all of them.
  if (m_controller) m_controller->Close();
  m_web_view.reset();
  m_controller.reset();
  m_environment.reset();
  m_library.reset();
}

}  // namespace

Result<std::unique_ptr<WebViewHost>> WebViewHost::create(HWND parent, const WebViewOptions& options,
                                                        WebViewHostCallbacks callbacks) {
  auto host = std::make_unique<WebView2Host>(std::move(callbacks));
  // On failure the partly started host is destroyed here, and only the error text is returned.
  if (Status started = host->start(parent, options); !started) return started.error();
  return std::unique_ptr<WebViewHost>(std::move(host));
}

}  // namespace orvalia::windows
