#pragma once
// A page call as the rest of the system sees it: a command, its argument object, the window it
// came from and an answer channel that takes exactly one answer.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace orvalia {

using json = nlohmann::json;

// Thread-safe and copyable; the first answer wins, later ones are ignored. The channel writes the
// value's JSON text; a value that cannot be written (text that is not UTF-8) becomes a failure
// carrying the writer's message.
class AnswerChannel {
 public:
  // Receives (success, the answer's JSON text) once.
  using Sink = std::function<void(bool success, std::string json_text)>;

  AnswerChannel() = default;
  explicit AnswerChannel(Sink sink);

  void resolve(const json& value) const { answer(true, value); }
  void reject(const json& value) const { answer(false, value); }
  // A success whose JSON text the native side wrote itself, for answers too large to hold as a
  // tree. The text must be valid JSON.
  void resolve_json_text(std::string text) const { deliver(true, std::move(text)); }

 private:
  void answer(bool success, const json& value) const;
  void deliver(bool success, std::string text) const;
  struct State;
  std::shared_ptr<State> m_state;
};

struct PageCall {
  std::string window_label;
  std::string command;
  json args = json::object();
  AnswerChannel answer;
};

}  // namespace orvalia
