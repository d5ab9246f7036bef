#pragma once
// The script that hands one answer to the page's callback function.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalia {

// Answers longer than this many bytes that are objects or arrays are pasted through JSON.parse,
// which the engine parses faster than a script literal of the same size.
inline constexpr std::size_t answer_literal_limit = 10240;
// The longest script text the engine takes as one string literal.
inline constexpr std::size_t max_script_string_length = (std::size_t{1} << 30) - 2;

// Calls window['_' + callback_id] with the JSON answer, or warns on the console when the page no
// longer has that callback (it was reloaded while the call was in flight).
std::string answer_script(std::uint64_t callback_id, std::string_view json_answer);

}  // namespace orvalia
