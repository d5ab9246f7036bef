#pragma once
// Events: the name rule, the scripts that keep the page's listener registry and deliver events,
// the per-window record of page listeners, and native listeners of page-emitted events.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

// Which (window label or none, event) pairs each window's page listens to. Thread-safe.
class PageListenerRecord {
 public:
  void add(const std::string& window, const std::optional<std::string>& label, const std::string& event,
           std::uint32_t id);
  void remove(const std::string& window, const std::string& event, std::uint32_t id);
  // A listener for the event that hears `label`: a global one, or one registered for that label.
  bool has_listener(const std::string& window, const std::string& event, const std::string& label) const;
  // Only a listener registered for exactly that label (a window-handle listener).
  bool has_label_listener(const std::string& window, const std::string& event, const std::string& label) const;

 private:
  struct Entry {
    std::optional<std::string> label;
    std::string event;
    std::uint32_t id;
  };
  template <class Predicate>
  bool any_entry(const std::string& window, Predicate matches) const;

  mutable std::mutex m_lock;  // guards m_entries
  std::map<std::string, std::vector<Entry>> m_entries;  // by window label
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
