#pragma once
// Pasting native values into page scripts.
#include <string>
#include <string_view>

namespace orvalia {

// `JSON.parse('…')` over the JSON text, with every backslash and single quote escaped, so that no
// value can end the literal it sits in.
std::string json_parse_expression(std::string_view json_text);

// Replaces every occurrence of `placeholder` in `text`.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value);

}  // namespace orvalia
