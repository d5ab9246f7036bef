/*
 * Checks event names and builds the scripts that keep the page's listener registry: listen and
 * unlisten edit the lists under window[registry_name], and deliver hands one event to the page's
 * dispatch function. PageListenerRecord keeps, per window and under one mutex, which events and
 * labels the page listens to, with a cap per window. NativeListeners holds native callbacks and
 * runs those whose event and label match an event the page emits.
 */
#include "events.hpp"

#include <algorithm>

#include "../text_match.hpp"

namespace orvalia {

bool is_valid_event_name(std::string_view name) {
  // \z, not $: a dollar also matches before a final line feed, which would pass a name that
  // breaks the script it is pasted into.
  static const Regex rule = Regex::compile(R"(\A[\p{Alphabetic}\p{N}/:_-]*\z)").value();
  // The rule is compiled once, on the first call, and the two anchors make search judge the whole
  // name: "app:ready" passes, while "a b" fails on its space.
  return rule.search(name);
}

namespace {
std::string single_quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
}  // namespace

// Event names and labels are pasted in single quotes; the name rule keeps them inert there.
std::string EventScripts::listen(std::string_view event, const std::optional<std::string>& window_label,
                                 std::uint32_t id, std::uint64_t handler) const {
  // The registry is defined once per page as a prototype-less object, and each event's list is
  // defined on its first listen, so inherited names are never taken for events. Each entry takes
  // its handler from the window property "_" plus the handler number; handler 42 reads
  // window['_42'].
  return "(function () {\n"
         "  if (!Object.prototype.hasOwnProperty.call(window, '" + registry_name + "')) {\n"
         "    Object.defineProperty(window, '" + registry_name + "', { value: Object.create(null) });\n"
         "  }\n"
         "  const registry = window['" + registry_name + "'];\n"
         "  if (!Object.prototype.hasOwnProperty.call(registry, " + single_quoted(event) + ")) {\n"
         "    Object.defineProperty(registry, " + single_quoted(event) + ", { value: [] });\n"
         "  }\n"
         "  registry[" + single_quoted(event) + "].push({ id: " + std::to_string(id) + ", windowLabel: " +
         (window_label ? single_quoted(*window_label) : std::string("null")) + ", handler: window['_" + std::to_string(handler) +
         "'] });\n"
         "})()";
}

std::string EventScripts::unlisten(std::string_view event, std::uint32_t id) const {
  // Removes only the first entry with the id, and does nothing when the page has no registry or no
  // list for the event yet.
  return "(function () {\n"
         "  const registry = window['" + registry_name + "'];\n"
         "  const listeners = registry && registry[" + single_quoted(event) + "];\n"
         "  if (!listeners) return;\n"
         "  const index = listeners.findIndex((listener) => listener.id === " + std::to_string(id) + ");\n"
         "  if (index !== -1) listeners.splice(index, 1);\n"
         "})()";
}

std::string EventScripts::deliver(std::string_view event, const std::optional<std::string>& source_label,
                                  std::string_view payload_json) const {
  // Event and label are written as escaped JSON strings, while the payload is pasted raw, so
  // payload_json must already be one JSON value; a page without the dispatch function drops the
  // event.
  std::string script = "(function () { const fn = window['" + dispatch_name + "']; fn && fn({event: " +
                       json(event).dump() + ", windowLabel: " + (source_label ? json(*source_label).dump() : "null") +
                       ", payload: ";
  script += payload_json;
  script += "}) })()";
  return script;
}

namespace {
// Label "" gives key "=", which keeps it apart from the empty key that marks a listener of every
// window.
std::string label_key(const std::string& label) { return "=" + label; }
}  // namespace

bool PageListenerRecord::add(const std::string& window, const std::optional<std::string>& label,
                             const std::string& event, std::uint32_t id) {
  const std::lock_guard lock(m_lock);
  WindowListeners& listeners = m_windows[window];
  // The window's entry is created even when the add is refused; at the cap nothing is stored.
  if (listeners.count == max_page_listeners_per_window) return false;
  listeners.ids[Key{event, label ? label_key(*label) : std::string()}].push_back(id);
  ++listeners.count;
  return true;
}

void PageListenerRecord::remove(const std::string& window, const std::string& event, std::uint32_t id) {
  const std::lock_guard lock(m_lock);
  const auto listeners = m_windows.find(window);
  if (listeners == m_windows.end()) return;
  auto& ids = listeners->second.ids;
  // The empty label key sorts first, so the walk starts at the event's first key and covers its
  // global and per-label lists. Every copy of the id goes, the count drops by the number removed,
  // and emptied keys are erased so has() sees only keys in use.
  for (auto of_key = ids.lower_bound(Key{event, std::string()}); of_key != ids.end() && of_key->first.first == event;) {
    const std::size_t before = of_key->second.size();
    std::erase(of_key->second, id);
    listeners->second.count -= before - of_key->second.size();
    of_key = of_key->second.empty() ? ids.erase(of_key) : std::next(of_key);
  }
}

bool PageListenerRecord::has(const std::string& window, const Key& key) const {
  const auto listeners = m_windows.find(window);
  return listeners != m_windows.end() && listeners->second.ids.count(key) != 0;
}

bool PageListenerRecord::has_listener(const std::string& window, const std::string& event,
                                      const std::string& label) const {
  const std::lock_guard lock(m_lock);
  return has(window, Key{event, std::string()}) || has(window, Key{event, label_key(label)});
}

bool PageListenerRecord::has_label_listener(const std::string& window, const std::string& event,
                                            const std::string& label) const {
  const std::lock_guard lock(m_lock);
  return has(window, Key{event, label_key(label)});
}

void NativeListeners::add(std::string event, std::optional<std::string> window_label, NativeListener listener) {
  const std::lock_guard lock(m_lock);
  m_entries.push_back(Entry{std::move(event), std::move(window_label), std::move(listener)});
}

void NativeListeners::notify(const std::string& event, const std::optional<std::string>& source_label,
                             const std::optional<std::string>& payload) const {
  // Matches are copied under the lock and run after it is released, so a listener may call add
  // without blocking on the same mutex.
  std::vector<NativeListener> hearing;
  {
    const std::lock_guard lock(m_lock);
    for (const Entry& e : m_entries) {
      // A listener with no label hears every source; one with a label hears only an equal source
      // label, and never an event that has no source label.
      if (e.event == event && (!e.window_label || e.window_label == source_label)) hearing.push_back(e.listener);
    }
  }
  for (const NativeListener& listener : hearing) listener(payload);
}

}  // namespace orvalia
