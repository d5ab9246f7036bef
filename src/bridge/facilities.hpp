#pragma once
// Reading facility messages: the group and command names with the reader's texts, and the
// refusals for groups this system does not answer.
#include <initializer_list>
#include <string>
#include <string_view>

#include "../json_reader.hpp"

namespace orvalia {

// "The `{group}` module is not enabled. You must enable one of its APIs in the allowlist."
std::string not_enabled_text(std::string_view group);

// "unknown variant `{name}`, expected one of `a`, `b`" (and its one- and two-choice forms).
std::string unknown_variant_text(std::string_view name, std::initializer_list<std::string_view> choices);

// The `cmd` of a facility message, which must be one of `commands`.
Result<std::string> read_facility_command(const json& message, std::initializer_list<std::string_view> commands);

// What the page receives when reading a facility call of `group` failed with `reader_text`: an
// unknown name equal to the group means the whole group is off.
std::string facility_refusal(std::string_view group, const std::string& reader_text);

// The refusal of a call to a group whose commands this system does not run: the not-enabled text
// for a group the reader knows, and for any other name what reading it as a group gives.
std::string unanswered_group_refusal(std::string_view group);

}  // namespace orvalia
