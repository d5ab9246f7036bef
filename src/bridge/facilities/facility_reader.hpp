#pragma once
// Reading facility calls: the group and command names with the reader's texts, the refusal texts,
// and the rule that turns a failure to read a call into what the page receives.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "../../json_reader.hpp"

namespace orvalia {

// The documentation of the facility configuration, named in the not-allowed texts.
inline constexpr std::string_view allowlist_doc = "https://docs.orvalia.com/desktop/allowlist";

// "The `{group}` module is not enabled. You must enable one of its APIs in the allowlist."
std::string not_enabled_text(std::string_view group);
// "API not in the allowlist ({doc})"
std::string not_allowed_text();
// "'{name}' not in the allowlist ({doc})"
std::string named_not_allowed_text(std::string_view name);

// "unknown variant `{name}`, expected one of `a`, `b`" (and its one- and two-choice forms).
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> choices);
inline std::string unknown_variant_text(std::string_view name, std::initializer_list<std::string_view> choices) {
  return unknown_variant_text(name, std::span(choices.begin(), choices.size()));
}

// The `cmd` of a facility message, which must be one of `commands`.
Result<std::string> read_facility_command(const json& message, std::initializer_list<std::string_view> commands);

// What the page receives when reading a call to `group` failed with `reader_text`: an unknown name
// equal to the group means the whole group is off; any other unknown name in the Window group is
// a refused window request; every other text goes to the page as it is.
std::string facility_refusal(std::string_view group, const std::string& reader_text);

// The name a refused Window command or request type carries in its not-allowed text.
std::string window_refusal_name(std::string_view type);

// The refusal of a call to a group whose commands this system does not run: the not-enabled text
// for a group the reader knows, and for any other name what reading it as a group gives.
std::string unanswered_group_refusal(std::string_view group);

}  // namespace orvalia
