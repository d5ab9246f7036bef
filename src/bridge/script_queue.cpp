#include "script_queue.hpp"

#include "../platform.hpp"

namespace orvalia {

std::string joined_scripts(std::deque<std::string>& waiting, std::size_t max_bytes) {
  // The line break ends a trailing line comment; try keeps an exception from skipping the rest.
  constexpr std::string_view open = "try{", close = "\n}catch(e){}\n";
  const auto joined_size = [&](const std::string& script) { return open.size() + script.size() + close.size(); };
  std::string first = std::move(waiting.front());
  waiting.pop_front();
  if (waiting.empty() || joined_size(first) + joined_size(waiting.front()) > max_bytes) return first;
  // Measured first, so that one allocation of the batch's own size holds it.
  std::size_t count = 1, size = joined_size(first);
  for (; count <= waiting.size() && size + joined_size(waiting[count - 1]) <= max_bytes; ++count) {
    size += joined_size(waiting[count - 1]);
  }
  std::string joined;
  joined.reserve(size);
  joined.append(open).append(first).append(close);
  for (std::size_t i = 1; i < count; ++i) {
    joined.append(open).append(waiting.front()).append(close);
    waiting.pop_front();
  }
  return joined;
}

struct ScriptQueue::State {
  std::function<NativeWindow*()> find_window;
  Post post;
  std::deque<std::string> waiting;
  bool in_flight = false;
  std::uint64_t evaluation = 0;  // counts the evaluations sent; names the one in flight
};

ScriptQueue::ScriptQueue(std::function<NativeWindow*()> find_window, Post post) : m_state(std::make_shared<State>()) {
  m_state->find_window = std::move(find_window);
  m_state->post = std::move(post);
}

void ScriptQueue::evaluate(std::string script) {
  m_state->waiting.push_back(std::move(script));
  if (!m_state->in_flight) send_waiting(m_state);
}

// The first of the page's report and the loop's next round ends an evaluation; the other one then
// names an evaluation that is over and does nothing.
void ScriptQueue::finished(const std::shared_ptr<State>& state, std::uint64_t evaluation) {
  if (!state->in_flight || state->evaluation != evaluation) return;
  state->in_flight = false;
  send_waiting(state);
}

// Ports that cannot tell when a script has run report at once, from inside evaluate_script_then:
// the state is settled before every call so that this reentry sends the next batch or stops.
void ScriptQueue::send_waiting(const std::shared_ptr<State>& state) {
  NativeWindow* window = state->waiting.empty() ? nullptr : state->find_window();
  if (!window) {
    state->waiting.clear();
    state->in_flight = false;
    return;
  }
  std::string script = joined_scripts(state->waiting, script_batch_bytes);
  state->in_flight = true;
  const std::uint64_t evaluation = ++state->evaluation;
  const std::weak_ptr<State> weak = state;
  window->evaluate_script_then(script, [weak, evaluation] {
    if (const auto alive = weak.lock()) finished(alive, evaluation);
  });
  if (state->post && state->in_flight && state->evaluation == evaluation) {
    state->post([weak, evaluation] {
      if (const auto alive = weak.lock()) finished(alive, evaluation);
    });
  }
}

}  // namespace orvalia
