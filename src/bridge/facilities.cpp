/*
 * Builds the texts a refused facility call gives the page, and reads a message's cmd against the
 * commands one group accepts. facility_refusal turns an unknown-variant text that names the group
 * itself into the not-enabled text.
 */
#include "facilities.hpp"

#include <algorithm>

namespace orvalia {

std::string not_enabled_text(std::string_view group) {
  return "The `" + std::string(group) + "` module is not enabled. You must enable one of its APIs in the allowlist.";
}

std::string unknown_variant_text(std::string_view name, std::initializer_list<std::string_view> choices) {
  std::string text = "unknown variant `" + std::string(name) + "`, expected ";
  const auto quote = [](std::string_view s) { return "`" + std::string(s) + "`"; };
  const auto* it = choices.begin();
  if (choices.size() == 1) return text + quote(*it);
  if (choices.size() == 2) return text + quote(it[0]) + " or " + quote(it[1]);
  text += "one of ";
  // Three choices give "expected one of `a`, `b`, `c`"; an empty list leaves the text ending in
  // "one of ".
  for (std::size_t i = 0; i < choices.size(); ++i) text += (i ? ", " : "") + quote(it[i]);
  return text;
}

Result<std::string> read_facility_command(const json& message, std::initializer_list<std::string_view> commands) {
  if (!message.is_object()) return Error{invalid_type_text(message, "internally tagged enum")};
  auto cmd = read_string(message, "cmd");
  if (!cmd) return cmd.error();
  if (std::find(commands.begin(), commands.end(), cmd.value()) == commands.end()) {
    return Error{unknown_variant_text(cmd.value(), commands)};
  }
  return cmd;
}

std::string facility_refusal(std::string_view group, const std::string& reader_text) {
  constexpr std::string_view prefix = "unknown variant `";
  if (reader_text.rfind(prefix, 0) == 0) {
    const std::size_t end = reader_text.find('`', prefix.size());
    // The name between the first two backticks is compared with the group, so "unknown variant
    // `Shell`, ..." read for group Shell becomes the not-enabled text.
    if (end != std::string::npos && reader_text.compare(prefix.size(), end - prefix.size(), group) == 0) {
      return not_enabled_text(group);
    }
  }
  return reader_text;
}

std::string unanswered_group_refusal(std::string_view group) {
  const std::initializer_list<std::string_view> groups = {"App",    "Window",       "Shell", "Event",
                                                          "Dialog", "Notification", "Http"};
  if (std::find(groups.begin(), groups.end(), group) != groups.end()) return not_enabled_text(group);
  // A name without a backtick yields a text that names the group itself, so the result is again
  // the not-enabled text; a name holding a backtick is cut short and keeps the unknown-variant
  // text.
  return facility_refusal(group, unknown_variant_text(group, groups));
}

}  // namespace orvalia
