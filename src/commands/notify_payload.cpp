#include "notify_payload.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace orvalia {

namespace {

using json = nlohmann::json;

// Notices a member given twice in the payload object itself. Members of nested values are
// ignored like the values that hold them.
class DuplicateMemberWatch {
 public:
  bool on_event(int depth, json::parse_event_t event, const json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !m_seen.insert(parsed.get<std::string>()).second) {
      m_duplicate = true;
    }
    return true;
  }
  bool found() const { return m_duplicate; }

 private:
  std::set<std::string> m_seen;  // members of the top-level object so far
  bool m_duplicate = false;
};

const std::string* string_member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::optional<NotifyPayload> read_notify_payload(std::string_view text) {
  // The JSON reader would skip a leading byte-order mark, which is not JSON whitespace, and takes a
  // NUL byte for the end of the text; JSON text never holds a raw NUL, inside a string or out.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
  DuplicateMemberWatch watch;
  // The parser allows nothing but space, tab, carriage return and line feed around the value.
  const json value = json::parse(
      text, [&watch](int depth, json::parse_event_t event, json& parsed) { return watch.on_event(depth, event, parsed); },
      /*allow_exceptions=*/false);
  if (value.is_discarded() || watch.found()) return std::nullopt;

  if (value.is_object()) {
    const std::string* title = string_member(value, "title");
    const std::string* body = string_member(value, "body");
    if (!title || !body) return std::nullopt;
    return NotifyPayload{*title, *body};
  }
  if (value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string()) {
    return NotifyPayload{value[0].get<std::string>(), value[1].get<std::string>()};
  }
  return std::nullopt;
}

}  // namespace orvalia
