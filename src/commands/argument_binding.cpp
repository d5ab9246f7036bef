#include "argument_binding.hpp"

namespace orvalia {

std::string describe_found_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
    case json::value_t::binary: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::discarded: break;
  }
  return "null";
}

Result<const json*> ArgumentBinder::member(std::string_view key, json::value_t type,
                                           std::string_view expected) const {
  const auto failure = [&](const std::string& reason) {
    return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(m_command) + "`: " + reason};
  };
  const auto it = m_args.is_object() ? m_args.find(key) : m_args.end();
  if (!m_args.is_object() || it == m_args.end()) {
    return failure("command " + std::string(m_command) + " missing required key " + std::string(key));
  }
  if (it->type() != type) {
    return failure("invalid type: " + describe_found_value(*it) + ", expected " + std::string(expected));
  }
  return &*it;
}

Result<std::string> ArgumentBinder::string(std::string_view key) const {
  auto found = member(key, json::value_t::string, "a string");
  if (!found) return found.error();
  return (*found)->get<std::string>();
}

Result<bool> ArgumentBinder::boolean(std::string_view key) const {
  auto found = member(key, json::value_t::boolean, "a boolean");
  if (!found) return found.error();
  return (*found)->get<bool>();
}

}  // namespace orvalia
