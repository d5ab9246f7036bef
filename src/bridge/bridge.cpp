/*
 * Connects page scripts to native code. A message from a window's page is checked against the
 * run's invoke key and the origin policy, then routed to the invoke handler, the facilities or the
 * built-in Event group. Answers and events go back as scripts evaluated in the windows, through
 * run_on_main and a per-window ScriptQueue. A one-entry cache keeps the policy's last answer, and
 * tickets from m_calls_in_flight cap the calls each window has open at once. Native code
 * subscribes and emits through listen, emit and on_window_event.
 */
#include "bridge.hpp"

#include <algorithm>
#include <cstdio>

#include "answer_script.hpp"
#include "document_scripts.hpp"
#include "envelope.hpp"
#include "events.hpp"
#include "facilities/facility_reader.hpp"
#include "origin_policy.hpp"
#include "run_secrets.hpp"
#include "../utf16.hpp"

namespace orvalia {

namespace {

#ifdef _WIN32
constexpr std::string_view os_name = "windows";
#else
constexpr std::string_view os_name = "linux";
#endif

constexpr std::string_view event_group = "Event";

// The default diagnostic sink: one line per message on standard error.
void write_to_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

// Compares the whole keys without stopping at the first difference.
bool same_key(std::string_view a, std::string_view b) {
  // Every byte is compared even after a mismatch, so the time taken does not show how much of the
  // key matched; only a length difference returns early.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Invalid UTF-8 inside strings is replaced rather than raising an exception, so any value can be
// written into a page script.
std::string dump_for_page(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

Result<std::unique_ptr<Bridge>> Bridge::create(BridgeServices services, InvokeHandler invoke_handler,
                                               FacilityHandler facility_handler) {
  // Run secrets and the origin policy come first; if either fails, its error is returned and no
  // bridge is made.
  auto secrets = make_run_secrets(services.system);
  if (!secrets) return secrets.error();
  auto policy = OriginPolicy::create(services.config);
  if (!policy) return policy.error();
  // A bridge built without a diagnostic sink writes to standard error.
  if (!services.diagnostic) services.diagnostic = write_to_stderr;
  return std::unique_ptr<Bridge>(new Bridge(std::move(services), std::move(invoke_handler), std::move(facility_handler),
                                            std::make_unique<RunSecrets>(std::move(secrets).value()),
                                            std::move(policy).value()));
}

Bridge::Bridge(BridgeServices services, InvokeHandler invoke_handler, FacilityHandler facility_handler,
               std::unique_ptr<RunSecrets> secrets, std::unique_ptr<OriginPolicy> policy)
    : m_services(std::move(services)),
      m_invoke_handler(std::move(invoke_handler)),
      m_facility_handler(std::move(facility_handler)),
      m_secrets(std::move(secrets)),
      m_policy(std::move(policy)),
      m_event_scripts(std::make_unique<EventScripts>(EventScripts{m_secrets->dispatch_name, m_secrets->registry_name})),
      m_page_listeners(std::make_unique<PageListenerRecord>()),
      m_native_listeners(std::make_unique<NativeListeners>()),
      m_main_thread(std::this_thread::get_id()) {}

struct Bridge::Classified {
  std::string window_label;
  std::string url;
  PageAccess access;
};

Bridge::~Bridge() = default;

// The policy's answer depends only on the label and the URL, both fixed between navigations.
const PageAccess& Bridge::classify(Window& window) {
  std::string url = window.native().url();
  if (!m_last_classified || m_last_classified->url != url || m_last_classified->window_label != window.label()) {
    PageAccess access = m_policy->classify(window.label(), url);
    m_last_classified.reset(new Classified{window.label(), std::move(url), std::move(access)});
  }
  return m_last_classified->access;
}

std::vector<std::string> Bridge::document_scripts(const std::string& window_label) const {
  DocumentScriptValues values;
  values.secrets = m_secrets.get();
  values.window_labels = m_services.windows.labels();
  values.current_label = window_label;
  values.os_name = os_name;
  // The asset scheme of the page scripts follows http_asset_scheme.
  values.protocol = m_services.config.http_asset_scheme ? "http" : "https";
  return bridge_document_scripts(values);
}

// ---- Receiving a page call -----------------------------------------------------------------

void Bridge::on_page_message(Window& window, std::string_view text) {
  // A text that does not start with the separator is one whole message.
  if (text.empty() || text.front() != page_message_separator) return on_one_page_message(window, text);
  // Several messages, each after a separator: each is handled as if it had come alone.
  if (static_cast<std::size_t>(std::count(text.begin(), text.end(), page_message_separator)) >
      max_messages_per_page_text) {
    m_services.diagnostic("page message with more than " + std::to_string(max_messages_per_page_text) +
                          " messages in one text ignored");
    return;
  }
  // With separator S, the text SaSb yields a and then b; a trailing S yields a final empty
  // message, which is handled like any other.
  for (std::size_t start = 1; start <= text.size();) {
    const std::size_t end = std::min(text.find(page_message_separator, start), text.size());
    on_one_page_message(window, text.substr(start, end - start));
    start = end + 1;
  }
}

void Bridge::on_one_page_message(Window& window, std::string_view text) {
  // Lone UTF-16 surrogates are replaced before parsing; repaired holds the new text until return,
  // so the view stays valid.
  const std::optional<std::string> repaired = with_unpaired_surrogates_replaced(text);
  if (repaired) text = *repaired;
  const auto report_unreadable = [&](const Error& error) {
    // Unreadable JSON is reported on the page's console as a JSON string literal, not through the
    // callback.
    evaluate(window, "console.error(" + dump_for_page("JSON error: " + error.text) + ")");
  };
  // Only the head is read at this point: key, command, module and callback ids.
  auto head = read_envelope_head(text);
  if (!head) return report_unreadable(head.error());
  // A message without the key, or with a wrong one, gets no answer at all, only a diagnostic.
  if (!head->invoke_key) {
    m_services.diagnostic("received ipc message without a __KOVRA_INVOKE_KEY__");
    return;
  }
  if (!same_key(*head->invoke_key, m_secrets->invoke_key)) {
    m_services.diagnostic("bad __KOVRA_INVOKE_KEY__ value received in ipc message");
    return;
  }

  // Copied, because the cached entry behind the returned reference is replaced by the next
  // classify.
  const PageAccess access = classify(window);

  if (head->cmd == "__initialized") return;  // the page-load hook: no behaviour attached

  if (access.kind() == PageAccess::Kind::refused) {
    // A refused page gets its refusal through the error callback, before any call slot is taken.
    answer_channel(window.label(), head->callback, head->error).reject(access.refusal());
    return;
  }
  // A null ticket means the window already has its limit of calls open; the ticket lives in the
  // answer function, so its slot stays taken until that function is destroyed.
  std::shared_ptr<const void> ticket = m_calls_in_flight.admit(window.label());
  if (!ticket) {
    answer_channel(window.label(), head->callback, head->error).reject(too_many_calls_text());
    return;
  }
  // Only a call that goes on is worth reading whole.
  auto args = read_envelope_arguments(text);
  if (!args) return report_unreadable(args.error());
  PageCall call{window.label(), std::move(head->cmd), std::move(args).value(),
                answer_channel(window.label(), head->callback, head->error, std::move(ticket))};
  // A call naming a module reaches the facilities only from a page allowed built-in calls.
  if (head->module) {
    if (!access.may_call_builtins()) {
      call.answer.reject(not_allowed_by_scope);
      return;
    }
    route_facility(std::move(call), *head->module);
    return;
  }
  constexpr std::string_view plugin_prefix = "plugin:";
  // Example: plugin:fs|read_file has every plugin: removed and is cut at the bar, naming fs; a
  // page outside the scope gets the scope refusal, and any other learns that no such plugin
  // exists.
  if (call.command.size() > plugin_prefix.size() - 1 && call.command.rfind(plugin_prefix, 0) == 0) {
    std::string name = call.command;
    for (std::size_t at = name.find(plugin_prefix); at != std::string::npos; at = name.find(plugin_prefix)) {
      name.erase(at, plugin_prefix.size());
    }
    name = name.substr(0, name.find('|'));
    if (!access.may_call_extension(name)) {
      call.answer.reject(not_allowed_by_scope);
      return;
    }
    call.answer.reject("plugin " + name + " not found");  // no extension is registered
    return;
  }
  if (m_invoke_handler) {
    m_invoke_handler(std::move(call));
  } else {
    // Without an invoke handler every plain command is answered as not found.
    call.answer.reject("command " + call.command + " not found");
  }
}

// ---- Answering -------------------------------------------------------------------------------

void Bridge::run_on_main(std::function<void()> task) {
  // On the main thread the task runs inline, so it finishes before this returns; from any other
  // thread it is posted.
  if (std::this_thread::get_id() == m_main_thread) {
    task();
  } else {
    m_services.shell.post_to_main(std::move(task));
  }
}

void Bridge::evaluate_in(const std::string& window_label, std::string script) {
  // The label is copied and the window looked up when the task runs, so an answer for a window
  // closed meanwhile is dropped.
  run_on_main([this, window_label, script = std::move(script)]() mutable {
    if (Window* window = m_services.windows.find(window_label)) evaluate(*window, std::move(script));
  });
}

void Bridge::evaluate(Window& window, std::string script) {
  auto queue = m_script_queues.find(window.label());
  if (queue == m_script_queues.end()) {
    // A queue is made on first use per label; it finds the native window by label on each use and
    // posts its later work to the main thread.
    queue = m_script_queues
                .emplace(window.label(), ScriptQueue([&windows = m_services.windows, label = window.label()] {
                           Window* found = windows.find(label);
                           return found ? &found->native() : nullptr;
                         },
                         [&shell = m_services.shell](std::function<void()> task) {
                           shell.post_to_main(std::move(task));
                         }))
                .first;
  }
  queue->second.evaluate(std::move(script));
}

AnswerChannel Bridge::answer_channel(const std::string& window_label, std::uint64_t callback, std::uint64_t error,
                                     std::shared_ptr<const void> ticket) {
  // success picks between the page's callback id and its error id, so a rejection calls the error
  // function with the text.
  return AnswerChannel([this, window_label, callback, error, ticket = std::move(ticket)](bool success, std::string text) {
    evaluate_in(window_label, answer_script(success ? callback : error, text));
  });
}

// ---- Facilities ------------------------------------------------------------------------------

void Bridge::route_facility(PageCall call, const std::string& module) {
  // Event is the one group the bridge answers itself; other groups go to the facility handler, or
  // are refused when none was given.
  if (module != event_group) {
    if (m_facility_handler) return m_facility_handler(std::move(call), module);
    call.answer.reject(unanswered_group_refusal(module));
    return;
  }
  // Event messages are handled on a worker; their scripts reach the main thread through
  // evaluate_in and deliver.
  m_services.pool.spawn([this, call = std::move(call)]() mutable { handle_event_message(std::move(call)); });
}

void Bridge::handle_event_message(PageCall call) {
  const auto refuse = [&](const std::string& text) { call.answer.reject(facility_refusal(event_group, text)); };
  const auto message_it = call.args.find("message");
  // Fields are checked in order: message, command and event name, then the id, window label or
  // handler; the first failure is the refusal.
  if (message_it == call.args.end()) return refuse(missing_field_text("message"));
  const json& message = *message_it;
  auto cmd = read_facility_command(message, {"listen", "unlisten", "emit"});
  if (!cmd) return refuse(cmd.error().text);

  auto event = read_string(message, "event");
  if (!event) return refuse(event.error().text);
  if (!is_valid_event_name(event.value())) return refuse(std::string(bad_event_name_text));

  if (cmd.value() == "unlisten") {
    // Event ids are 32-bit: a wider number would name one listener here and another in the page.
    auto id = read_u32(message, "eventId");
    if (!id) return refuse(id.error().text);
    // The listener leaves the native record before the page is told to drop it.
    m_page_listeners->remove(call.window_label, event.value(), id.value());
    evaluate_in(call.window_label, m_event_scripts->unlisten(event.value(), id.value()));
    call.answer.resolve(nullptr);
    return;
  }

  auto label = read_optional_string(message, "windowLabel");
  if (!label) return refuse(label.error().text);
  if (label.value() && !is_valid_event_name(*label.value())) return refuse(std::string(bad_window_label_text));

  if (cmd.value() == "listen") {
    auto handler = read_u64(message, "handler");
    if (!handler) return refuse(handler.error().text);
    // A random 32-bit id names the listener both in the record and in the page.
    const auto id = random_u32(m_services.system);
    if (!id) return refuse("failed to generate an event id");
    // add refuses once the window holds max_page_listeners_per_window listeners.
    if (!m_page_listeners->add(call.window_label, label.value(), event.value(), *id)) {
      return refuse("too many event listeners in this window (the limit is " +
                    std::to_string(max_page_listeners_per_window) + ")");
    }
    evaluate_in(call.window_label, m_event_scripts->listen(event.value(), label.value(), *id, handler.value()));
    call.answer.resolve(*id);
    return;
  }

  // emit: native listeners first, then the pages.
  const auto payload_it = message.find("payload");
  // A missing payload and an explicit null count alike: pages get null, native listeners get no
  // payload.
  const bool has_payload = payload_it != message.end() && !payload_it->is_null();
  const std::string payload_json = has_payload ? dump_for_page(*payload_it) : "null";
  // Native listeners are notified from this worker thread before the page delivery is queued.
  m_native_listeners->notify(event.value(), call.window_label,
                             has_payload ? std::optional<std::string>(payload_json) : std::nullopt);
  deliver(event.value(), call.window_label, payload_json, label.value());
  call.answer.resolve(nullptr);
}

// ---- Events ----------------------------------------------------------------------------------

// Windows keep their listener record across navigations, so the page now shown may be one that
// must not hear the bridge's events: each delivery asks the policy about the current page.
bool Bridge::hears_events(Window& window) { return classify(window).may_call_builtins(); }

void Bridge::deliver(const std::string& event, const std::optional<std::string>& source_label,
                     const std::string& payload_json, const std::optional<std::string>& target_label) {
  // One road for every delivery, so that events reach the pages in the order they were sent.
  run_on_main([this, script = m_event_scripts->deliver(event, source_label, payload_json), target_label] {
    for (Window* window : m_services.windows.all()) {
      // A target label limits delivery to the window with that label, and each window is asked
      // whether its current page may hear events.
      if ((!target_label || window->label() == *target_label) && hears_events(*window)) evaluate(*window, script);
    }
  });
}

void Bridge::listen(std::string event, std::optional<std::string> window_label, NativeListener listener) {
  m_native_listeners->add(std::move(event), std::move(window_label), std::move(listener));
}

void Bridge::emit(const std::string& event, const json& payload, std::optional<std::string> window_label) {
  deliver(event, std::nullopt, dump_for_page(payload), window_label);
}

void Bridge::emit_json_text(const std::string& event, std::string payload_json, std::optional<std::string> window_label) {
  deliver(event, std::nullopt, payload_json, window_label);
}

void Bridge::emit_window_event(const std::string& label, const std::string& event, const json& payload) {
  // Runs on the calling thread without run_on_main; only windows whose record has a listener for
  // this event and source label receive the script.
  const std::string script = m_event_scripts->deliver(event, label, dump_for_page(payload));
  for (Window* window : m_services.windows.all()) {
    if (m_page_listeners->has_listener(window->label(), event, label) && hears_events(*window)) {
      evaluate(*window, script);
    }
  }
}

void Bridge::on_window_event(Window& window, WindowEvent& event) {
  const std::string& label = window.label();
  switch (event.kind) {
    case WindowEventKind::resized:
      // Width and height come from the event as the native window reported them.
      return emit_window_event(label, "kovra://resize", {{"width", event.width}, {"height", event.height}});
    case WindowEventKind::moved:
      return emit_window_event(label, "kovra://move", {{"x", event.x}, {"y", event.y}});
    case WindowEventKind::close_requested:
      // A page listening on its own window handle keeps the window from being destroyed.
      if (m_page_listeners->has_label_listener(label, "kovra://close-requested", label)) event.veto();
      return emit_window_event(label, "kovra://close-requested", nullptr);
    case WindowEventKind::destroyed: {
      emit_window_event(label, "kovra://destroyed", nullptr);
      // The other windows drop the destroyed window's entry from __KOVRA_METADATA__.__windows,
      // with the label inserted as a JSON string literal; for main the script splices out the
      // entry whose label is "main".
      const std::string forget =
          "(function () { const windows = window.__KOVRA_METADATA__ && window.__KOVRA_METADATA__.__windows;"
          " if (!windows) return; const i = windows.findIndex((w) => w.label === " + dump_for_page(label) +
          "); if (i !== -1) windows.splice(i, 1); })()";
      for (Window* other : m_services.windows.all()) {
        if (other != &window) evaluate(*other, forget);
      }
      return;
    }
    case WindowEventKind::focused:
      return emit_window_event(label, "kovra://focus", nullptr);
    case WindowEventKind::blurred:
      return emit_window_event(label, "kovra://blur", nullptr);
    case WindowEventKind::scale_changed:
      return emit_window_event(label, "kovra://scale-change",
                               {{"scaleFactor", event.scale_factor},
                                {"size", {{"width", event.width}, {"height", event.height}}}});
    case WindowEventKind::file_drop_hover:
      return emit_window_event(label, "kovra://file-drop-hover", event.paths);
    case WindowEventKind::file_drop:
      // Each dropped path is allowed by the policy before any page hears of the drop, as a
      // directory when it is one; an is_directory error counts as not a directory.
      for (const std::string& path : event.paths) {
        std::error_code ec;
        const std::filesystem::path dropped = path_from_utf8(path);
        m_policy->allow_path(dropped, std::filesystem::is_directory(dropped, ec));
      }
      return emit_window_event(label, "kovra://file-drop", event.paths);
    case WindowEventKind::file_drop_cancelled:
      return emit_window_event(label, "kovra://file-drop-cancelled", nullptr);
    case WindowEventKind::theme_changed:
      // The theme reaches pages as the string dark or light.
      return emit_window_event(label, "kovra://theme-changed", event.theme == Theme::dark ? "dark" : "light");
  }
}

}  // namespace orvalia
