#pragma once
// Events: the name rule, the scripts that keep the page's listener registry and deliver events,
// the per-window record of page listeners, and native listeners of page-emitted events.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../json_reader.hpp"
#include "bridge.hpp"

namespace orvalia {

inline constexpr std::string_view bad_event_name_text =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
inline constexpr std::string_view bad_window_label_text =
    "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Unicode letters and digits plus `-`, `/`, `:` and `_`; the empty name passes.
bool is_valid_event_name(std::string_view name);

struct EventScripts {
  std::string dispatch_name;
  std::string registry_name;

  std::string listen(std::string_view event, const std::optional<std::string>& window_label, std::uint32_t id,
                     std::uint64_t handler) const;
  std::string unlisten(std::string_view event, std::uint32_t id) const;
  // `payload_json` is the payload's JSON text ("null" when there is none).
  std::string deliver(std::string_view event, const std::optional<std::string>& source_label,
                      std::string_view payload_json) const;
};

// Most page listeners one window holds; a listen beyond it is refused. Windows keep their record
// across navigations, and a page can listen in a loop: the limit bounds both.
inline constexpr std::size_t max_page_listeners_per_window = 65536;

// Which (window label or none, event) pairs each window's page listens to. Thread-safe.
// Four bytes a listener, under one key per (event, label) pair in use; a removal looks only at
// the event's keys, whose listeners the limit above bounds.
class PageListenerRecord {
 public:
  // False when the window holds the most listeners already.
  bool add(const std::string& window, const std::optional<std::string>& label, const std::string& event,
           std::uint32_t id);
  void remove(const std::string& window, const std::string& event, std::uint32_t id);
  // A listener for the event that hears `label`: a global one, or one registered for that label.
  bool has_listener(const std::string& window, const std::string& event, const std::string& label) const;
  // Only a listener registered for exactly that label (a window-handle listener).
  bool has_label_listener(const std::string& window, const std::string& event, const std::string& label) const;

 private:
  // (event, label key): the label key is empty for a listener of every window, else "=" + label,
  // since the empty label is a label too.
  using Key = std::pair<std::string, std::string>;
  struct WindowListeners {
    std::map<Key, std::vector<std::uint32_t>> ids;
    std::size_t count = 0;
  };
  bool has(const std::string& window, const Key& key) const;  // m_lock held

  mutable std::mutex m_lock;  // guards m_windows
  std::map<std::string, WindowListeners, std::less<>> m_windows;  // by window label
};

// Native listeners of page-emitted events. Thread-safe.
class NativeListeners {
 public:
  void add(std::string event, std::optional<std::string> window_label, NativeListener listener);
  // Runs, on the calling thread, every listener of the event that hears `source_label`.
  void notify(const std::string& event, const std::optional<std::string>& source_label,
              const std::optional<std::string>& payload) const;

 private:
  struct Entry {
    std::string event;
    std::optional<std::string> window_label;
    NativeListener listener;
  };
  mutable std::mutex m_lock;  // guards m_entries
  std::vector<Entry> m_entries;
};

}  // namespace orvalia
