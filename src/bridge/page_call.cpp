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
  if (!m_state || m_state->answered.exchange(true)) return;
  m_state->sink(success, value);
}

}  // namespace orvalia
