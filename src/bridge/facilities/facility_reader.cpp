/*
 * Builds the refusal texts and maps a failure to read a call to what the page receives.
 * read_facility_command checks cmd against the group's commands. Its unknown-variant text then
 * passes through facility_refusal, which turns a name equal to the group into the not-enabled text
 * and, in the Window group, any other name into a not-allowed text naming what window_refusal_name
 * picks.
 */
#include "facility_reader.hpp"

#include <algorithm>
#include <array>

namespace orvalia {

namespace {

// The groups the native side answers, in the order the reader names them.
constexpr std::array<std::string_view, 7> facility_groups = {"App",    "Window",       "Shell", "Event",
                                                             "Dialog", "Notification", "Http"};

}  // namespace

std::string not_enabled_text(std::string_view group) {
  return "The `" + std::string(group) + "` module is not enabled. You must enable one of its APIs in the allowlist.";
}

std::string not_allowed_text() { return "API not in the allowlist (" + std::string(allowlist_doc) + ")"; }

std::string named_not_allowed_text(std::string_view name) {
  return "'" + std::string(name) + "' not in the allowlist (" + std::string(allowlist_doc) + ")";
}

std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> choices) {
  std::string text = "unknown variant `" + std::string(name) + "`, expected ";
  const auto quote = [](std::string_view s) { return "`" + std::string(s) + "`"; };
  if (choices.size() == 1) return text + quote(choices[0]);
  if (choices.size() == 2) return text + quote(choices[0]) + " or " + quote(choices[1]);
  // An empty list leaves the text ending in "one of ".
  text += "one of ";
  for (std::size_t i = 0; i < choices.size(); ++i) text += (i ? ", " : "") + quote(choices[i]);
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

std::string window_refusal_name(std::string_view type) {
  static constexpr std::array<std::string_view, 20> named = {
      "center",          "requestUserAttention", "setResizable",  "setTitle",          "setDecorations",
      "setAlwaysOnTop",  "setContentProtected",  "setSize",       "setMinSize",        "setMaxSize",
      "setPosition",     "setFullscreen",        "setIcon",       "setSkipTaskbar",    "setCursorGrab",
      "setCursorVisible", "setCursorIcon",       "setCursorPosition", "setIgnoreCursorEvents", "print"};
  // The devtools toggle has a name of its own, and a listed type gets "window > " in front:
  // setTitle gives "window > setTitle". Any other type gives the bare "window".
  if (type == "__toggleDevtools") return "devtools";
  if (std::find(named.begin(), named.end(), type) != named.end()) return "window > " + std::string(type);
  return "window";
}

std::string facility_refusal(std::string_view group, const std::string& reader_text) {
  constexpr std::string_view prefix = "unknown variant `";
  if (reader_text.rfind(prefix, 0) != 0) return reader_text;
  const std::size_t end = reader_text.find('`', prefix.size());
  if (end == std::string::npos) return reader_text;
  // The name is what lies between the first two backticks; a text of any other shape goes back
  // unchanged.
  const std::string_view name = std::string_view(reader_text).substr(prefix.size(), end - prefix.size());
  if (name == group) return not_enabled_text(group);
  // An unknown "setSize" in the Window group becomes "'window > setSize' not in the allowlist
  // (...)".
  if (group == "Window") return named_not_allowed_text(window_refusal_name(name));
  return reader_text;
}

std::string unanswered_group_refusal(std::string_view group) {
  if (std::find(facility_groups.begin(), facility_groups.end(), group) != facility_groups.end()) {
    return not_enabled_text(group);
  }
  // A traced case: "Foo" gives "unknown variant `Foo`, ...", whose name equals the group, so the
  // not-enabled text comes back. Only a name holding a backtick is cut short and keeps the
  // unknown-variant text.
  return facility_refusal(group, unknown_variant_text(group, facility_groups));
}

}  // namespace orvalia
