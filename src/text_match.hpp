#pragma once
// Pattern matching over texts: Unicode-aware regular expressions and whole-text globs.
#include <memory>
#include <string>
#include <string_view>

#include "result.hpp"

namespace orvalia {

// A compiled regular expression with UTF-8 subjects and Unicode character classes (\w, \d and
// POSIX classes follow Unicode). Thread-safe once compiled.
class Regex {
 public:
  static Result<Regex> compile(std::string_view pattern);
  // True when the pattern matches somewhere in the subject; invalid UTF-8 never matches.
  bool search(std::string_view subject) const;
  const std::string& pattern() const { return m_pattern; }

 private:
  struct Code;
  Regex(std::string pattern, std::shared_ptr<const Code> code) : m_pattern(std::move(pattern)), m_code(std::move(code)) {}
  std::string m_pattern;
  std::shared_ptr<const Code> m_code;
};

// Whole-text glob: `*` matches any run of characters (slashes included), `?` one character,
// `[abc]`, `[a-z]` and `[!abc]` one character of (or not of) the list. Case-sensitive, bytewise.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace orvalia
