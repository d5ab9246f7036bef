#pragma once
// The runtime's client library, loaded from where the search found it, and the environments it
// creates. Main thread only: the thread is in a single-threaded apartment and pumps its messages
// while the runtime works.
#include <filesystem>
#include <functional>
#include <optional>

#include "com.hpp"
#include "result.hpp"
#include "runtime_search.hpp"
#include "webview2_abi.hpp"

namespace orvalia::windows {

// Runs this thread's message loop until done() holds. False when the loop was told to end first;
// the quit message is then posted again for the loop outside.
bool pump_messages_until(const std::function<bool()>& done);

// The loaded client library; unloaded at the end when it says nothing of it is in use.
class RuntimeLibrary {
 public:
  static Result<std::unique_ptr<RuntimeLibrary>> load(const RuntimeLocation& runtime);
  ~RuntimeLibrary();
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  // Creates an environment with the profile folder (none: the runtime's default) and the options,
  // and waits for it. A failed creation is tried once more, as the runtime's own loader does.
  Result<windows_port::ComPtr<ICoreWebView2Environment>> create_environment(
      const std::optional<std::filesystem::path>& profile_folder, ICoreWebView2EnvironmentOptions* options);

 private:
  using CreateEnvironment = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  RuntimeLibrary(HMODULE module, CreateEnvironment entry, RuntimeKind kind)
      : m_module(module), m_entry(entry), m_kind(kind) {}
  HRESULT create_once(PCWSTR profile_folder, ICoreWebView2EnvironmentOptions* options,
                      windows_port::ComPtr<ICoreWebView2Environment>& environment);

  HMODULE m_module;
  CreateEnvironment m_entry;
  RuntimeKind m_kind;
};

}  // namespace orvalia::windows
