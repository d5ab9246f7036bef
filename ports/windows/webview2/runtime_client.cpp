/*
 * Loads the runtime's client library and looks up its environment-creation entry point. An
 * environment is created by starting that asynchronous call and pumping this thread's messages
 * until the completion handler runs. create_environment calls create_once, which waits through
 * wait_for_creation. A failure is retried once, except when the wait itself was aborted.
 */
#include "runtime_client.hpp"

#include "system_error.hpp"
#include "wide_text.hpp"
#include "windows_system.hpp"

namespace orvalia::windows {

using windows_port::ComPtr;

bool pump_messages_until(const std::function<bool()>& done) {
  MSG message;
  while (!done()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return false;
    // WM_QUIT was taken off the queue here. Posting it again with the same exit code lets the
    // outer message loop still see the request to end.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

Result<std::unique_ptr<RuntimeLibrary>> RuntimeLibrary::load(const RuntimeLocation& runtime) {
  const auto path = windows_port::to_wide(runtime.client_library);
  if (!path) return Error{"the WebView2 runtime's path is not valid text"};
  // With an absolute path, this flag starts the search for the library's dependencies in the
  // library's own folder.
  const HMODULE module = LoadLibraryExW(path->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    const windows_port::WindowsSystem system;
    return Error{"cannot load the WebView2 runtime " + runtime.client_library + ": " +
                 system_error_text(system, GetLastError())};
  }
  const FARPROC entry = GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal");
  if (!entry) {
    FreeLibrary(module);
    return Error{"the WebView2 runtime " + runtime.client_library + " cannot create environments"};
  }
  return std::unique_ptr<RuntimeLibrary>(
      new RuntimeLibrary(module, reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(entry)), runtime.kind));
}

RuntimeLibrary::~RuntimeLibrary() {
  using CanUnload = HRESULT(STDMETHODCALLTYPE*)();
  const FARPROC can_unload = GetProcAddress(m_module, "DllCanUnloadNow");
  // The module is freed only when the library reports it can be unloaded; otherwise it stays
  // loaded for the rest of the process.
  if (can_unload && reinterpret_cast<CanUnload>(reinterpret_cast<void*>(can_unload))() == S_OK) FreeLibrary(m_module);
}

HRESULT RuntimeLibrary::create_once(PCWSTR profile_folder, ICoreWebView2EnvironmentOptions* options,
                                    ComPtr<ICoreWebView2Environment>& environment) {
  return wait_for_creation<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
        // The runtime kind is passed as its enumerator value: 0 for installed, 1 for a fixed
        // folder.
        return m_entry(true, static_cast<int>(m_kind), profile_folder, options, handler);
      },
      environment);
}

Result<ComPtr<ICoreWebView2Environment>> RuntimeLibrary::create_environment(
    const std::optional<std::filesystem::path>& profile_folder, ICoreWebView2EnvironmentOptions* options) {
  const std::wstring folder = profile_folder ? profile_folder->wstring() : std::wstring();
  const PCWSTR folder_argument = profile_folder ? folder.c_str() : nullptr;
  ComPtr<ICoreWebView2Environment> environment;
  HRESULT result = create_once(folder_argument, options, environment);
  // E_ABORT means the message loop was told to quit, so it is not retried.
  if (FAILED(result) && result != E_ABORT) result = create_once(folder_argument, options, environment);
  if (FAILED(result)) return Error{environment_error_text(static_cast<std::uint32_t>(result))};
  return environment;
}

}  // namespace orvalia::windows
