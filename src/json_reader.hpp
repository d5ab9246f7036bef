#pragma once
// Reading typed fields out of JSON values sent by the page, with the reader's own failure texts:
// "missing field `x`" and "invalid type: <found>, expected <wanted>".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace orvalia {

using json = nlohmann::json;

// How a found value is named in an invalid-type text: null, boolean `true`, integer `5`,
// floating point `1.5`, string "…", sequence, map.
std::string describe_json_value(const json& value);

std::string missing_field_text(std::string_view field);
std::string invalid_type_text(const json& found, std::string_view expected);

// A required member of an object. `expected` names the type in failure texts ("a string").
Result<std::string> read_string(const json& object, std::string_view field);
Result<std::uint64_t> read_u64(const json& object, std::string_view field);
// A whole number above the 32-bit range is "invalid value: integer `N`, expected u32".
Result<std::uint32_t> read_u32(const json& object, std::string_view field);
// An optional member: absent and null read as nothing.
Result<std::optional<std::string>> read_optional_string(const json& object, std::string_view field);

}  // namespace orvalia
