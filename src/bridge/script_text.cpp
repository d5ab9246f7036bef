/*
 * Builds script text from native values: a JSON literal wrapped for JSON.parse, and placeholder
 * substitution.
 */
#include "script_text.hpp"

namespace orvalia {

std::string json_parse_expression(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + 16);
  out += "JSON.parse('";
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    if (c != '\\' && c != '\'') continue;
    // Runs that need no escaping are copied whole. For example, {"a":"it's"} becomes
    // JSON.parse('{"a":"it\'s"}').
    out.append(json_text, plain, i - plain);
    out += '\\';
    out += c;
    plain = i + 1;
  }
  out.append(json_text, plain);
  out += "')";
  return out;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace orvalia
