#include "script_text.hpp"

namespace orvalia {

std::string json_parse_expression(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + 16);
  out += "JSON.parse('";
  for (char c : json_text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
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
