/*
 * Checks that a text is an RFC 3339 date-time by reading it left to right with a cursor that only
 * moves forward. A table drives the six fixed-width date and time fields, each followed by its
 * separator. An optional fraction of a second and a required zone, either Z or a signed
 * hours:minutes offset, come after them. The first failure returns the message naming the
 * component or literal that was wrong, and any text left over is refused.
 */
#include "rfc3339.hpp"

#include <string>

namespace orvalia {

namespace {

// Cursor over the unread rest of the text; a read removes only what it accepted, and a failed read
// leaves the rest untouched.
class Reader {
 public:
  explicit Reader(std::string_view text) : m_rest(text) {}

  // Exactly `width` digits, within [low, high].
  Result<int> number(const char* component, int width, int low, int high) {
    // Too few characters and a non-digit both count as unparsable, not out of range: in
    // "2024-5-01" the month fails because '-' is not a digit.
    if (m_rest.size() < static_cast<std::size_t>(width)) return missing(component);
    int value = 0;
    for (int i = 0; i < width; ++i) {
      const char c = m_rest[static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return missing(component);
      value = value * 10 + (c - '0');
    }
    // The range is checked only after every digit is read, so a month of "13" parses and then
    // fails as out of range.
    if (value < low || value > high) return Error{std::string("the '") + component + "' component is out of range"};
    m_rest.remove_prefix(static_cast<std::size_t>(width));
    return value;
  }

  Status literal(std::string_view choices, const char* what) {
    if (m_rest.empty() || choices.find(m_rest.front()) == std::string_view::npos) {
      return Error{std::string("a character literal was not valid (expected ") + what + ")"};
    }
    m_rest.remove_prefix(1);
    return Status::success();
  }

  bool peek(std::string_view choices) const {
    return !m_rest.empty() && choices.find(m_rest.front()) != std::string_view::npos;
  }
  void skip_digits() {
    while (!m_rest.empty() && m_rest.front() >= '0' && m_rest.front() <= '9') m_rest.remove_prefix(1);
  }
  std::size_t left() const { return m_rest.size(); }

 private:
  static Error missing(const char* component) {
    return Error{std::string("the '") + component + "' component could not be parsed"};
  }
  std::string_view m_rest;
};

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is 1-based; the loop has already held it to 1..12 before this is called.
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

}  // namespace

Status check_rfc3339_date_time(std::string_view text) {
  struct Field {
    const char* name;
    int width, low, high;
    std::string_view separators;  // what may follow; empty for the last
    const char* expected;
  };
  // 60 seconds is a leap second.
  static constexpr Field fields[] = {
      {"year", 4, 0, 9999, "-", "'-'"},  {"month", 2, 1, 12, "-", "'-'"}, {"day", 2, 1, 31, "Tt", "'T'"},
      {"hour", 2, 0, 23, ":", "':'"},    {"minute", 2, 0, 59, ":", "':'"}, {"second", 2, 0, 60, "", ""},
  };
  Reader r(text);
  int values[std::size(fields)] = {};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const Field& f = fields[i];
    auto value = r.number(f.name, f.width, f.low, f.high);
    if (!value) return value.error();
    values[i] = *value;
    // The day can only be checked against its month once it is read: "2023-02-29" passes the 1..31
    // range but fails here, while "2024-02-29" passes.
    if (i == 2 && values[2] > days_in_month(values[0], values[1])) return Error{"the 'day' component is out of range"};
    // The second has no separator of its own; whatever follows it is read below.
    if (!f.separators.empty()) {
      if (Status s = r.literal(f.separators, f.expected); !s) return s;
    }
  }
  // A fraction needs at least one digit after the dot and has no limit on its length.
  if (r.peek(".")) {
    (void)r.literal(".", "'.'");
    const std::size_t before = r.left();
    r.skip_digits();
    if (r.left() == before) return Error{"the 'subsecond' component could not be parsed"};
  }
  if (r.peek("Zz")) {
    (void)r.literal("Zz", "'Z'");
  } else {
    if (Status s = r.literal("+-", "'Z', '+' or '-'"); !s) return s;
    auto offset_hour = r.number("offset hour", 2, 0, 23);
    if (!offset_hour) return offset_hour.error();
    if (Status s = r.literal(":", "':'"); !s) return s;
    auto offset_minute = r.number("offset minute", 2, 0, 59);
    if (!offset_minute) return offset_minute.error();
  }
  // Text after a complete zone fails here, for example a trailing space after "Z".
  if (r.left() != 0) return Error{"unexpected trailing characters; the end of input was expected"};
  return Status::success();
}

}  // namespace orvalia
