/*
 * Reads typed named arguments from a call's argument object. A missing key or a wrong type becomes
 * the error text that is answered to the page.
 */
#include "argument_binding.hpp"

#include "../json_reader.hpp"

namespace orvalia {

Result<const json*> ArgumentBinder::member(std::string_view key, json::value_t type,
                                           std::string_view expected) const {
  const auto failure = [&](const std::string& reason) {
    return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(m_command) + "`: " + reason};
  };
  // An argument value that is not an object is treated as having no keys, so every lookup fails as
  // missing.
  const auto it = m_args.is_object() ? m_args.find(key) : m_args.end();
  if (!m_args.is_object() || it == m_args.end()) {
    return failure("command " + std::string(m_command) + " missing required key " + std::string(key));
  }
  // Types must match exactly. The returned pointer points into m_args and is valid only as long as
  // m_args is.
  if (it->type() != type) {
    return failure(invalid_type_text(*it, expected));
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
