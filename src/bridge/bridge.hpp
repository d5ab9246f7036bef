#pragma once
// The page bridge: the scripts every document receives, and the native handling of what pages
// post: envelope, invoke key, origin policy, routing, answers and events.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../config.hpp"
#include "../platform.hpp"
#include "../result.hpp"
#include "../window.hpp"
#include "../worker_pool.hpp"
#include "calls_in_flight.hpp"
#include "page_call.hpp"
#include "script_queue.hpp"

namespace orvalia {

class OriginPolicy;
class PageAccess;
struct RunSecrets;
struct EventScripts;
class PageListenerRecord;
class NativeListeners;

// A native listener of page-emitted events: receives the payload as JSON text, or nothing when the
// page sent none. Runs on a worker thread.
using NativeListener = std::function<void(const std::optional<std::string>& payload)>;

// Receives the page calls that pass the bridge's checks and name an application command.
using InvokeHandler = std::function<void(PageCall)>;
// Receives the page calls admitted to the built-in facilities of every group but "Event", with
// the group as the page named it.
using FacilityHandler = std::function<void(PageCall, const std::string& group)>;

struct BridgeServices {
  const Config& config;
  Shell& shell;
  System& system;
  WorkerPool& pool;
  WindowRegistry& windows;
  // Where diagnostics without a call to answer go; standard error unless a test replaces it.
  std::function<void(std::string_view line)> diagnostic;
};

// Starts a text that holds several page messages and comes before each of them: the record
// separator, which JSON text never holds unescaped.
inline constexpr char page_message_separator = '\x1e';
// The most messages one text may hold, as the page's scripts send them (BATCH_COUNT in
// post_message.js). A text with more is not theirs and is dropped whole: each part that cannot be
// read is reported on the page's console, so a text of separators alone would otherwise cost the
// main thread one evaluation for each of its bytes.
inline constexpr std::size_t max_messages_per_page_text = 32;

class Bridge {
 public:
  // Makes the per-run values. Fails with "failed to generate invoke key" when the system has no
  // random bytes to give. Call on the main thread.
  // Without a facility handler every group but "Event" is answered as not enabled.
  static Result<std::unique_ptr<Bridge>> create(BridgeServices services, InvokeHandler invoke_handler,
                                                FacilityHandler facility_handler = {});
  ~Bridge();

  // The scripts a window registers before its first navigation, in registration order.
  std::vector<std::string> document_scripts(const std::string& window_label) const;

  // Main thread: one text the window's page posted. The page's scripts send the calls made in one
  // turn of its event loop together, each after `page_message_separator`.
  void on_page_message(Window& window, std::string_view text);
  // Main thread: the shell's own handling of a window event, before the window-event handler.
  void on_window_event(Window& window, WindowEvent& event);

  // Thread-safe. Listens to an event that pages emit, from any window (no label) or from one.
  void listen(std::string event, std::optional<std::string> window_label, NativeListener listener);
  // Thread-safe. Delivers an event to every window, or to the window with the given label.
  void emit(const std::string& event, const json& payload, std::optional<std::string> window_label = {});
  // Thread-safe. The same, with the payload already in JSON text (members in the writer's order).
  void emit_json_text(const std::string& event, std::string payload_json, std::optional<std::string> window_label = {});

  OriginPolicy& policy() { return *m_policy; }

 private:
  Bridge(BridgeServices services, InvokeHandler invoke_handler, FacilityHandler facility_handler,
         std::unique_ptr<RunSecrets> secrets, std::unique_ptr<OriginPolicy> policy);

  void on_one_page_message(Window& window, std::string_view text);  // main thread
  const PageAccess& classify(Window& window);  // main thread
  bool hears_events(Window& window);            // main thread
  // Thread-safe: runs the task at once on the main thread, else posts it there (in order).
  void run_on_main(std::function<void()> task);
  void evaluate_in(const std::string& window_label, std::string script);  // thread-safe
  // Main thread: every script the bridge runs in a page goes through the window's queue, in order.
  void evaluate(Window& window, std::string script);
  // `ticket` counts the call among its window's calls in flight until it is answered.
  AnswerChannel answer_channel(const std::string& window_label, std::uint64_t callback, std::uint64_t error,
                               std::shared_ptr<const void> ticket = nullptr);
  void route_facility(PageCall call, const std::string& module);
  void handle_event_message(PageCall call);  // worker thread
  void deliver(const std::string& event, const std::optional<std::string>& source_label, const std::string& payload_json,
               const std::optional<std::string>& target_label);
  void emit_window_event(const std::string& label, const std::string& event, const json& payload);

  BridgeServices m_services;
  InvokeHandler m_invoke_handler;
  FacilityHandler m_facility_handler;
  std::unique_ptr<RunSecrets> m_secrets;
  std::unique_ptr<OriginPolicy> m_policy;
  std::unique_ptr<EventScripts> m_event_scripts;
  std::unique_ptr<PageListenerRecord> m_page_listeners;
  std::unique_ptr<NativeListeners> m_native_listeners;
  CallsInFlight m_calls_in_flight;
  std::thread::id m_main_thread;
  // The last classification, reused while the page's URL stays the same. Main thread only.
  struct Classified;
  std::unique_ptr<Classified> m_last_classified;
  std::map<std::string, ScriptQueue, std::less<>> m_script_queues;  // by window label; main thread only
};

}  // namespace orvalia
