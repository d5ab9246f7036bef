/*
 * Builds the JavaScript that hands one JSON answer to the page's per-call callback, or warns on
 * the console when that callback no longer exists.
 */
#include "answer_script.hpp"

#include "script_text.hpp"

namespace orvalia {

std::string answer_script(std::uint64_t callback_id, std::string_view json_answer) {
  std::string argument;
  // Example: a 20000-byte object goes through JSON.parse, while a 20000-byte string or number is
  // pasted as a literal.
  const bool structured = !json_answer.empty() && (json_answer.front() == '{' || json_answer.front() == '[');
  if (structured && json_answer.size() > answer_literal_limit) {
    argument = json_parse_expression(json_answer);
    // When the JSON.parse form would be too long for one engine string literal, the answer is
    // pasted as it is.
    if (argument.size() >= max_script_string_length) argument.assign(json_answer);
  } else {
    argument.assign(json_answer);
  }
  // A bare expression, no function: the engine compiles one script per answer.
  const std::string name = "window['_" + std::to_string(callback_id) + "']";
  std::string script;
  script.reserve(argument.size() + 2 * name.size() + 160);
  script += name;
  script += '?';
  script += name;
  script += '(';
  script += argument;
  script += "):console.warn('No callback with id ";
  script += std::to_string(callback_id);
  script += " exists in window: the page was reloaded while the native side was still working on an "
            "asynchronous call.')";
  return script;
}

}  // namespace orvalia
