#pragma once
// Binding the named arguments of one page call. Keys are compared exactly and values are never
// converted: the string "true" is not a boolean, null is not an empty string.
#include <string>
#include <string_view>

#include "../bridge/page_call.hpp"
#include "../result.hpp"

namespace orvalia {

// The arguments of one call to one command. A failed binding gives the text answered to the page.
class ArgumentBinder {
 public:
  ArgumentBinder(const json& args, std::string_view command) : m_args(args), m_command(command) {}

  Result<std::string> string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;

 private:
  Result<const json*> member(std::string_view key, json::value_t type, std::string_view expected) const;

  const json& m_args;
  std::string_view m_command;
};

}  // namespace orvalia
