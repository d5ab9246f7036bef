#include "page_call.hpp"

#include <atomic>

namespace orvalia {

struct AnswerChannel::State {
  Sink sink;
  std::atomic<bool> answered{false};
};

AnswerChannel::AnswerChannel(Sink sink) : m_state(std::make_shared<State>()) {
  m_state->sink = std::move(sink);
}

void AnswerChannel::answer(bool success, const json& value) const {
  std::string text;
  try {
    text = value.dump();
  } catch (const json::exception& e) {
    text = json(e.what()).dump(-1, ' ', false, json::error_handler_t::replace);
    success = false;
  }
  deliver(success, std::move(text));
}

void AnswerChannel::deliver(bool success, std::string text) const {
  if (!m_state || m_state->answered.exchange(true)) return;
  // Taken out, so that what the sink holds ends with the answer, not with the last copy of the
  // channel; no one else reads it after the exchange above.
  const Sink sink = std::move(m_state->sink);
  sink(success, std::move(text));
}

}  // namespace orvalia
