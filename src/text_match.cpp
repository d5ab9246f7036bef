// Compiles PCRE2 regular expressions into a handle that copies of a Regex share, and matches globs
// with a scanner that backtracks only to the most recent star. PCRE2 needs the 8-bit code unit
// width defined before pcre2.h is included, so it comes first.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "text_match.hpp"

#include <pcre2.h>

namespace orvalia {

// Owns the compiled code; copies of a Regex share it, and the last one to go frees it.
struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

Result<Regex> Regex::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2_UTF reads pattern and subjects as UTF-8; PCRE2_UCP makes \w, \d and POSIX classes follow
  // Unicode properties.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    // The offset is the code-unit position in the pattern where compilation failed.
    return Error{std::string(reinterpret_cast<const char*>(message)) + " at offset " + std::to_string(offset)};
  }
  auto shared = std::make_shared<Code>();
  shared->code = code;
  return Regex(std::string(pattern), std::move(shared));
}

bool Regex::search(std::string_view subject) const {
  // Match data is made and freed on each call, so a search leaves no state in the shared code.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_code->code, nullptr);
  if (!data) return false;
  const int rc = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                             data, nullptr);
  pcre2_match_data_free(data);
  // Any negative return, whether no match or a matching error, counts as no match.
  return rc >= 0;
}

namespace {

// Matches one bracket expression at pattern[p] (just after '[') against c; advances p past ']'.
// Returns false for a malformed bracket (no closing ']'), which then matches nothing.
bool match_bracket(std::string_view pattern, std::size_t& p, char c, bool& matched) {
  matched = false;
  bool negate = false;
  if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
    negate = true;
    ++p;
  }
  bool first = true;
  // A ']' right after '[' or '!' is a list member, not the end, so "[]a]" lists ']' and 'a'.
  while (p < pattern.size() && (pattern[p] != ']' || first)) {
    first = false;
    char low = pattern[p];
    char high = low;
    // A '-' makes a range only when the character after it is not ']', so "[a-]" lists 'a' and
    // '-'.
    if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
      high = pattern[p + 2];
      p += 2;
    }
    if (low <= c && c <= high) matched = true;
    ++p;
  }
  if (p >= pattern.size()) return false;
  ++p;  // the closing ']'
  matched = matched != negate;
  return true;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pattern[p] == '[') {
        std::size_t q = p + 1;
        bool matched = false;
        if (match_bracket(pattern, q, text[t], matched) && matched) {
          p = q;
          ++t;
          continue;
        }
      } else if (pattern[p] == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    // For "a*c" against "abc", 'b' fails against 'c', so the star takes 'b' and the next round
    // matches 'c'.
    p = star_p;  // let the last star take one more character
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace orvalia
