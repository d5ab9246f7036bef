#pragma once
// The updater's events as the page would receive them (payload texts), in order. Thread-safe;
// waits are bounded.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "update/update_events.hpp"

namespace orvalia::testing {

class RecordingUpdateEvents final : public UpdateEvents {
 public:
  void status(std::string_view status, const std::optional<std::string>& error) override {
    add(status_payload(status, error));
  }
  void progress(std::uint64_t chunk, std::optional<std::uint64_t> total) override {
    add(progress_payload(chunk, total));
  }
  // Whether `count` events have arrived within a few seconds.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_events.size() >= count; });
  }
  std::vector<std::string> events() {
    const std::lock_guard lock(m_lock);
    return m_events;
  }

 private:
  void add(std::string event) {
    const std::lock_guard lock(m_lock);
    m_events.push_back(std::move(event));
    m_changed.notify_all();
  }
  std::mutex m_lock;  // guards m_events
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
};

}  // namespace orvalia::testing
