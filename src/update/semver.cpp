/*
 * Parses semantic-version text into three numbers and two identifier lists, prints it back, and
 * orders two versions. A forward-only Parser reads number, dot, number, dot, number, then the
 * optional lists, and each failure names the part being read and the character found instead.
 * Ordering compares the numbers, then the pre-release lists, then the build lists, comparing
 * digit-only identifiers by value as strings without converting them to integers.
 */
#include "semver.hpp"

#include <algorithm>
#include <limits>

namespace orvalia {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::ranges::all_of(s, is_digit); }

// Names what the parser met in place of what it wanted: "end of input" or, for example, "character
// 'x'".
std::string describe(std::string_view rest) {
  if (rest.empty()) return "end of input";
  return "character '" + std::string(1, rest.front()) + "'";
}

// Holds the unread rest of the text; the caller reads the parts in order and each read removes
// what it accepted.
class Parser {
 public:
  explicit Parser(std::string_view text) : m_rest(text) {}

  Result<std::uint64_t> number(const char* what) {
    if (m_rest.empty() || !is_digit(m_rest.front())) {
      return Error{"unexpected " + describe(m_rest) + " while parsing " + what};
    }
    std::size_t length = 0;
    while (length < m_rest.size() && is_digit(m_rest[length])) ++length;
    const std::string_view digits = m_rest.substr(0, length);
    // A lone "0" is accepted; "01" is refused before any value is built.
    if (digits.size() > 1 && digits.front() == '0') return Error{std::string("invalid leading zero in ") + what};
    std::uint64_t value = 0;
    for (char c : digits) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Overflow is tested before multiplying: value × 10 + digit fits exactly when value ≤ (max −
      // digit) / 10, so 18446744073709551615 parses and 18446744073709551616 is refused at its
      // last digit.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        return Error{std::string("value of ") + what + " exceeds u64::MAX"};
      }
      value = value * 10 + digit;
    }
    m_rest.remove_prefix(length);
    return value;
  }

  Status dot(const char* after) {
    if (m_rest.empty() || m_rest.front() != '.') {
      return Error{"unexpected " + describe(m_rest) + " after " + after};
    }
    m_rest.remove_prefix(1);
    return Status::success();
  }

  // Dot-separated identifiers up to `stop` or the end.
  Result<std::vector<std::string>> identifiers(const char* what, bool numeric_without_leading_zero, char stop) {
    std::vector<std::string> out;
    for (;;) {
      std::size_t length = 0;
      while (length < m_rest.size() && is_identifier_char(m_rest[length])) ++length;
      const std::string_view id = m_rest.substr(0, length);
      if (id.empty()) {
        // A segment that is empty at the end, before a dot or before `stop` is reported as empty,
        // as in "1.2.3-" or "1.2.3-a..b"; any other character is reported as unexpected.
        if (m_rest.empty() || m_rest.front() == '.' || m_rest.front() == stop) {
          return Error{std::string("empty identifier segment in ") + what};
        }
        return Error{"unexpected " + describe(m_rest) + " while parsing " + what};
      }
      // Only all-digit identifiers fall under the leading-zero rule: "01" is refused in a
      // pre-release, "0a" is accepted.
      if (numeric_without_leading_zero && id.size() > 1 && id.front() == '0' && all_digits(id)) {
        return Error{std::string("invalid leading zero in ") + what};
      }
      out.emplace_back(id);
      m_rest.remove_prefix(length);
      // A character other than a dot ends the list and stays unread, leaving the caller to decide
      // whether it is '+' or an error.
      if (m_rest.empty() || m_rest.front() != '.') return out;
      m_rest.remove_prefix(1);
    }
  }

  bool take(char c) {
    if (m_rest.empty() || m_rest.front() != c) return false;
    m_rest.remove_prefix(1);
    return true;
  }
  std::string_view rest() const { return m_rest; }

 private:
  std::string_view m_rest;
};

// Digit strings compare by value: without their leading zeros, the longer is larger.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto significant = [](std::string_view s) {
    const auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
  };
  // An all-zero string becomes empty, so "0" equals "000", and "007" ranks below "10" because "7"
  // is shorter than "10".
  const std::string_view sa = significant(a), sb = significant(b);
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  return sa.compare(sb) <=> 0;
}

// Identifier lists: numeric ones by value and below alphanumeric ones, alphanumeric ones in ASCII
// order; a list that equals the start of a longer one is lower. For build metadata, equal values
// with more leading zeros rank higher.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                         bool leading_zeros_break_ties) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const bool na = all_digits(a[i]), nb = all_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (na && nb) {
      order = compare_numeric(a[i], b[i]);
      // With the flag set, "01" ranks above "1"; without it they tie and the next position
      // decides.
      if (order == 0 && leading_zeros_break_ties) order = a[i].size() <=> b[i].size();
    } else if (na != nb) {
      order = na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;
    }
    if (order != 0) return order;
  }
  // Every shared position is equal here, so the shorter list ranks lower: alpha ranks below
  // alpha.1.
  return a.size() <=> b.size();
}

}  // namespace

// Prints the numbers in decimal, then each list led by '-' or '+' and joined by dots. An empty
// list adds nothing, so a version that parse_semantic_version accepted prints back exactly as it
// was written.
std::string SemanticVersion::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  const auto append = [&out](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  append('-', pre);
  append('+', build);
  return out;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return Error{"empty string, expected a semver version"};
  Parser p(text);
  SemanticVersion v;
  auto major = p.number("major version number");
  if (!major) return major.error();
  if (Status s = p.dot("major version number"); !s) return s.error();
  auto minor = p.number("minor version number");
  if (!minor) return minor.error();
  if (Status s = p.dot("minor version number"); !s) return s.error();
  auto patch = p.number("patch version number");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  // The pre-release list ends at '+' or the end of the text, and its numeric identifiers may not
  // have leading zeros.
  if (p.take('-')) {
    auto pre = p.identifiers("pre-release identifier", true, '+');
    if (!pre) return pre.error();
    v.pre = std::move(pre).value();
  }
  if (p.take('+')) {
    // Build metadata has no leading-zero rule, so "+001" is kept as written.
    auto build = p.identifiers("build metadata", false, '\0');
    if (!build) return build.error();
    v.build = std::move(build).value();
  }
  if (!p.rest().empty()) {
    // The message names the last part read: "1.2.3x" fails after the patch version number, and
    // "1.2.3-a x" fails after the pre-release identifier.
    const char* after = !v.build.empty() ? "build metadata" : !v.pre.empty() ? "pre-release identifier"
                                                                              : "patch version number";
    return Error{"unexpected " + describe(p.rest()) + " after " + after};
  }
  return v;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto o = a.major <=> b.major; o != 0) return o;
  if (auto o = a.minor <=> b.minor; o != 0) return o;
  if (auto o = a.patch <=> b.patch; o != 0) return o;
  // A pre-release ranks below the release itself.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto o = compare_identifiers(a.pre, b.pre, false); o != 0) return o;
  // No build metadata ranks below any.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_identifiers(a.build, b.build, true);
}

}  // namespace orvalia
