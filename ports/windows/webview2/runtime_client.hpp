#pragma once
// The runtime's client library, loaded from where the search found it, and the environments it
// creates. Main thread only: the thread is in a single-threaded apartment and pumps its messages
// while the runtime works.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "com_object.hpp"
#include "result.hpp"
#include "runtime_search.hpp"
#include "webview2_abi.hpp"

namespace orvalia::windows {

// Runs this thread's message loop until done() holds. False when the loop was told to end first;
// the quit message is then posted again for the loop outside.
bool pump_messages_until(const std::function<bool()>& done);

// Starts a creation that the runtime answers through a handler of (HRESULT, Object*), and pumps
// messages until it has answered. The created object, or the failure.
template <class HandlerInterface, class Object, class Start>
HRESULT wait_for_creation(Start start, windows_port::ComPtr<Object>& created) {
  // Shared with the handler, which may still run after a wait that ended early.
  struct Outcome {
    bool done = false;
    HRESULT result = E_FAIL;
    windows_port::ComPtr<Object> object;
  };
  auto outcome = std::make_shared<Outcome>();
  auto handler = make_handler<HandlerInterface>([outcome](HRESULT result, Object* object) {
    outcome->result = result;
    if (object) {
      object->AddRef();
      *outcome->object.put() = object;
    }
    outcome->done = true;
    return S_OK;
  });
  HRESULT result = start(handler.get());
  if (SUCCEEDED(result)) result = pump_messages_until([&] { return outcome->done; }) ? outcome->result : E_ABORT;
  if (SUCCEEDED(result) && !outcome->object) result = E_NOINTERFACE;
  if (SUCCEEDED(result)) created = std::move(outcome->object);
  return result;
}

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
