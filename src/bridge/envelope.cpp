#include "envelope.hpp"

#include <array>

namespace orvalia {

namespace {

constexpr std::array<std::string_view, 5> named_members = {"cmd", "callback", "error", "__kovraModule",
                                                           "__KOVRA_INVOKE_KEY__"};

bool is_named_member(std::string_view name) {
  for (std::string_view named : named_members) {
    if (name == named) return true;
  }
  return false;
}

// Reads a whole text as JSON events and keeps only what the head needs: the top-level value when
// it is not an object, and the last value of each named member. Arrays and objects are kept as
// empty ones of their kind, which is all a type check needs.
class HeadReader {
 public:
  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(json::number_integer_t v) { return value(v); }
  bool number_unsigned(json::number_unsigned_t v) { return value(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return value(v); }
  bool string(json::string_t& v) { return value(keeps_value() ? json(std::move(v)) : json()); }
  bool binary(json::binary_t&) { return true; }  // never produced from JSON text

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    m_member.reset();
    if (m_depth == 1 && is_named_member(name)) m_member = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    m_error = e.what();
    return false;
  }

  const std::string& error() const { return m_error; }
  const json& root() const { return m_root; }
  const json& named() const { return m_named; }

 private:
  // A value that ends up in the head: the top-level one, or a named member's.
  bool keeps_value() const { return m_depth == 0 || (m_depth == 1 && m_member); }

  bool value(json v) {
    if (m_depth == 0) {
      m_root = std::move(v);
    } else if (m_depth == 1 && m_member) {
      m_named[*m_member] = std::move(v);
      m_member.reset();
    }
    return true;
  }

  bool open(json::value_t kind) {
    if (m_depth == max_page_message_depth) {
      m_error = "nesting deeper than " + std::to_string(max_page_message_depth) + " levels";
      return false;
    }
    if (keeps_value()) value(json(kind));
    ++m_depth;
    return true;
  }

  bool close() {
    --m_depth;
    return true;
  }

  std::size_t m_depth = 0;               // arrays and objects open around the current event
  std::optional<std::string> m_member;   // the named member whose value comes next
  json m_root;
  json m_named = json::object();
  std::string m_error;
};

}  // namespace

namespace {

// The code unit of the escape "\uXXXX" at `at`, or nothing when there is none there.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    unit <<= 4;
    if (c >= '0' && c <= '9') {
      unit |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      unit |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      unit |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> with_unpaired_surrogates_replaced(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // text before this is in `out` already
  // A backslash only ever starts an escape of two characters or more (outside strings the text is
  // no JSON anyway), so stepping over each escape keeps the scan in step with the reader's.
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    const auto unit = escaped_unit(text, at);
    if (!unit) {
      at += 2;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      if (const auto next = escaped_unit(text, at + 6); next && is_low_surrogate(*next)) {
        at += 12;
        continue;
      }
    } else if (!is_low_surrogate(*unit)) {
      at += 6;
      continue;
    }
    if (!out) out.emplace().reserve(text.size());
    out->append(text.substr(copied, at - copied)).append("\\ufffd");
    at += 6;
    copied = at;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

Result<EnvelopeHead> read_envelope_head(std::string_view text) {
  if (text.size() > max_page_message_bytes) {
    return Error{"message of " + std::to_string(text.size()) + " bytes is longer than the limit of " +
                 std::to_string(max_page_message_bytes) + " bytes"};
  }
  HeadReader reader;
  if (!json::sax_parse(text, &reader)) return Error{reader.error()};
  if (!reader.root().is_object()) return Error{invalid_type_text(reader.root(), "struct BridgeMessage")};

  const json& named = reader.named();
  auto cmd = read_string(named, "cmd");
  if (!cmd) return cmd.error();
  auto callback = read_u64(named, "callback");
  if (!callback) return callback.error();
  auto error = read_u64(named, "error");
  if (!error) return error.error();
  auto module = read_optional_string(named, "__kovraModule");
  if (!module) return module.error();
  auto key = read_optional_string(named, "__KOVRA_INVOKE_KEY__");
  if (!key) return key.error();
  return EnvelopeHead{std::move(cmd).value(), callback.value(), error.value(), std::move(module).value(),
                      std::move(key).value()};
}

Result<json> read_envelope_arguments(std::string_view text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    return Error{e.what()};
  }
  if (!root.is_object()) return Error{invalid_type_text(root, "struct BridgeMessage")};
  for (std::string_view name : named_members) root.erase(std::string(name));
  return Result<json>(std::move(root));
}

}  // namespace orvalia
