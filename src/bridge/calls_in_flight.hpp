#pragma once
// How many calls each window has handed on and not yet had answered. A page that calls faster than
// the calls are answered would otherwise make the native side hold every one of them: beyond the
// limit a call is refused at once. Thread-safe.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvalia {

inline constexpr std::size_t max_calls_in_flight_per_window = 16384;

class CallsInFlight {
 public:
  CallsInFlight();

  // A ticket that counts the call for as long as it is held, or null when the window has the
  // most calls in flight already.
  std::shared_ptr<const void> admit(const std::string& window_label);

 private:
  struct Counts {
    mutable std::mutex lock;  // guards by_window
    std::map<std::string, std::size_t, std::less<>> by_window;
  };
  // Shared with the tickets, which may be dropped on any thread.
  std::shared_ptr<Counts> m_counts;
};

std::string too_many_calls_text();

}  // namespace orvalia
