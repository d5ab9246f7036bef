/*
 * Turns members of a parsed JSON object into typed values, or into failure texts built from the
 * same pieces. Each reader looks up its field through member, which treats a non-object as lacking
 * every field. It then checks the kind of value and, for whole numbers, the range.
 * describe_json_value names the offending value in those texts.
 */
#include "json_reader.hpp"

namespace orvalia {

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string missing_field_text(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string invalid_type_text(const json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

namespace {
// Returns null both for an absent field and when object is not an object, so read_string on an
// array reports the field as missing.
const json* member(const json& object, std::string_view field) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(field);
  return it == object.end() ? nullptr : &*it;
}
}  // namespace

Result<std::string> read_string(const json& object, std::string_view field) {
  const json* value = member(object, field);
  if (!value) return Error{missing_field_text(field)};
  if (!value->is_string()) return Error{invalid_type_text(*value, "a string")};
  return value->get<std::string>();
}

namespace {
// A non-negative whole number no larger than `max`; `expected` names the type in failure texts.
Result<std::uint64_t> read_unsigned(const json& object, std::string_view field, std::uint64_t max,
                                    std::string_view expected) {
  const json* value = member(object, field);
  if (!value) return Error{missing_field_text(field)};
  // Accepts only whole numbers at or above zero: -3 gives "invalid type: integer `-3`, expected
  // u64", and 5.0 fails as a floating point.
  if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<std::int64_t>() >= 0)) {
    return Error{invalid_type_text(*value, expected)};
  }
  const auto number = value->get<std::uint64_t>();
  // A number of the right type but too large is an invalid value, not an invalid type: 4294967296
  // read as u32 fails here.
  if (number > max) {
    return Error{"invalid value: " + describe_json_value(*value) + ", expected " + std::string(expected)};
  }
  return number;
}
}  // namespace

Result<std::uint64_t> read_u64(const json& object, std::string_view field) {
  return read_unsigned(object, field, UINT64_MAX, "u64");
}

Result<std::uint32_t> read_u32(const json& object, std::string_view field) {
  auto number = read_unsigned(object, field, UINT32_MAX, "u32");
  if (!number) return number.error();
  return static_cast<std::uint32_t>(number.value());
}

Result<std::optional<std::string>> read_optional_string(const json& object, std::string_view field) {
  const json* value = member(object, field);
  // Unlike read_string, this accepts null and reads it as nothing.
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return Error{invalid_type_text(*value, "a string")};
  return std::optional<std::string>{value->get<std::string>()};
}

}  // namespace orvalia
