#pragma once
// A page call as the rest of the system sees it: a command, its argument object, the window it
// came from and an answer channel that takes exactly one answer.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace orvalia {

using json = nlohmann::json;

// Thread-safe and copyable; the first answer wins, later ones are ignored.
class AnswerChannel {
 public:
  // Receives (success, value) once.
  using Sink = std::function<void(bool success, const json& value)>;

  AnswerChannel() = default;
  explicit AnswerChannel(Sink sink);

  void resolve(const json& value) const { answer(true, value); }
  void reject(const json& value) const { answer(false, value); }

 private:
  void answer(bool success, const json& value) const;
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
