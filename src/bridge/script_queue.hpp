#pragma once
// The scripts the bridge runs in one window's page, in the order they were handed over. One
// evaluation is in flight at a time: a script handed over while none is goes to the page at once,
// so a lone answer waits for nothing, and scripts handed over meanwhile wait and go together, in
// one evaluation, as soon as the page has finished the one in flight or the main loop has gone
// round once, whichever comes first: the engine reports a finished script only after a round trip,
// and a page that calls again as soon as it has its answer must not wait for that report. A burst
// of answers thus costs the engine a few evaluations instead of one each. Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace orvalia {

class NativeWindow;

// Scripts waiting longer than this many bytes together start a new evaluation; a longer script
// goes alone.
inline constexpr std::size_t script_batch_bytes = std::size_t{1} << 20;

// The scripts joined so that each runs as it would alone: one that throws stops only itself.
std::string joined_scripts(std::deque<std::string>& waiting, std::size_t max_bytes);

class ScriptQueue {
 public:
  // `find_window` gives the window when a script is due, or null once it is gone. `post` runs a
  // task on the main thread after what the loop has at hand; without it only the page's report
  // ends an evaluation.
  using Post = std::function<void(std::function<void()>)>;
  explicit ScriptQueue(std::function<NativeWindow*()> find_window, Post post = nullptr);

  void evaluate(std::string script);

 private:
  struct State;
  static void send_waiting(const std::shared_ptr<State>& state);
  static void finished(const std::shared_ptr<State>& state, std::uint64_t evaluation);
  // Shared with the completions in flight, which may outlive the queue.
  std::shared_ptr<State> m_state;
};

}  // namespace orvalia
