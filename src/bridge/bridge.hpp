#pragma once
// The page bridge: the scripts every document receives, and the native handling of what pages
// post. Main thread unless a member says otherwise.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../config.hpp"
#include "../platform.hpp"
#include "../result.hpp"
#include "../window.hpp"
#include "../worker_pool.hpp"
#include "page_call.hpp"

namespace orvalia {

// A native listener of page-emitted events: receives the payload as JSON text, or nothing when the
// page sent none. Runs on a worker thread.
using NativeListener = std::function<void(const std::optional<std::string>& payload)>;

// Receives the page calls that pass the bridge's checks and name an application command.
using InvokeHandler = std::function<void(PageCall)>;

struct BridgeServices {
  const Config& config;
  Shell& shell;
  System& system;
  WorkerPool& pool;
  WindowRegistry& windows;
};

class Bridge {
 public:
  // Makes the per-run values; fails when the system has no random bytes to give.
  static Result<std::unique_ptr<Bridge>> create(BridgeServices services, InvokeHandler invoke_handler);

  // The scripts a window registers before its first navigation, in registration order.
  std::vector<std::string> document_scripts(const std::string& window_label) const;

  void on_page_message(Window& window, std::string_view text);

  // Thread-safe. Listens to an event that pages emit, from any window (no label) or from one.
  void listen(std::string event, std::optional<std::string> window_label, NativeListener listener);
  // Thread-safe. Delivers an event to every window, or to the window with the given label.
  void emit(const std::string& event, const json& payload, std::optional<std::string> window_label = {});
  // The shell's own handling of a window event, before the window-event handler sees it.
  void on_window_event(Window& window, WindowEvent& event);

 private:
  Bridge(BridgeServices services, InvokeHandler invoke_handler);

  BridgeServices m_services;
  InvokeHandler m_invoke_handler;
};

}  // namespace orvalia
