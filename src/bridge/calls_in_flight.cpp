/*
 * Counts the calls each window has admitted and not yet finished, under one mutex. Each ticket
 * holds its own pointer to the counts, so dropping it on any thread lowers the count, even after
 * this object is gone.
 */
#include "calls_in_flight.hpp"

namespace orvalia {

CallsInFlight::CallsInFlight() : m_counts(std::make_shared<Counts>()) {}

std::shared_ptr<const void> CallsInFlight::admit(const std::string& window_label) {
  {
    const std::lock_guard lock(m_counts->lock);
    std::size_t& count = m_counts->by_window[window_label];
    // The count only rises one at a time under the lock, so equality catches the limit; a refused
    // call gets a null ticket and leaves the count unchanged.
    if (count == max_calls_in_flight_per_window) return nullptr;
    ++count;
  }
  // The ticket carries only the label; its end takes the call off the count.
  return std::shared_ptr<const void>(new std::string(window_label), [counts = m_counts](const void* label_ptr) {
    const auto* label = static_cast<const std::string*>(label_ptr);
    {
      const std::lock_guard lock(counts->lock);
      const auto it = counts->by_window.find(*label);
      // Removing zero counts keeps the map from holding every window label ever seen.
      if (it != counts->by_window.end() && --it->second == 0) counts->by_window.erase(it);
    }
    delete label;
  });
}

std::string too_many_calls_text() {
  return "too many calls in flight from this window (the limit is " + std::to_string(max_calls_in_flight_per_window) +
         ")";
}

}  // namespace orvalia
