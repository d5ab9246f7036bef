#pragma once
// The envelope of one page call, as the page posts it. It is read in two steps so that a message
// that fails the key check or the origin policy never costs more than one pass over its text: the
// head (the named members, checked for syntax over the whole text, nothing else kept), then, for
// a call that goes on, its arguments.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "../json_reader.hpp"

namespace orvalia {

// Longest page message read, in bytes of JSON text. It bounds what a page makes the native side
// hold: a call's arguments cost about 30 bytes of memory per byte of text once read into a tree.
inline constexpr std::size_t max_page_message_bytes = std::size_t{32} * 1024 * 1024;
// Deepest nesting of arrays and objects read, the envelope itself counting as one level. Deeper
// values would exhaust the stack of code that walks them recursively (the JSON writer does).
inline constexpr std::size_t max_page_message_depth = 128;

struct EnvelopeHead {
  std::string cmd;
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  std::optional<std::string> module;      // __kovraModule: a built-in facility group
  std::optional<std::string> invoke_key;  // __KOVRA_INVOKE_KEY__
};

// Fails with the parser's message (the page sees it after "JSON error: "): a text that is too long,
// not JSON, nested too deeply, not an object, or whose named members are missing or mistyped.
Result<EnvelopeHead> read_envelope_head(std::string_view text);

// Pages' strings are UTF-16 and may hold unpaired surrogates, which the page's JSON writer puts as
// "\uD800"-style escapes that no UTF-8 reader takes. Such a message reads as if each unpaired
// surrogate were U+FFFD, as the web's own text encoders do: the copy with them replaced, or
// nothing when the text has none (the usual case, which costs one search).
std::optional<std::string> with_unpaired_surrogates_replaced(std::string_view text);

// Every member other than the five named ones, gathered in one object. For a text whose head was
// read.
Result<json> read_envelope_arguments(std::string_view text);

}  // namespace orvalia
