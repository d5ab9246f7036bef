/*
 * Converts between an argument list and a desktop-entry Exec line. exec_line quotes every argument
 * and doubles each '%', and exec_arguments parses such a line back, dropping field codes. A
 * program path holding '%' is written behind a /bin/sh wrapper, which exec_arguments removes
 * again, so the list reads back as it was written.
 */
#include "desktop_exec.hpp"

#include <algorithm>

namespace orvalia::linux_port {

namespace {

// The letters after '%' that a launcher replaces (deprecated ones included, which it drops).
constexpr std::string_view field_codes = "fFuUdDnNickvm";

// Runs its first argument with the others.
const std::vector<std::string> shell_start = {"/bin/sh", "-c", "exec \"$0\" \"$@\""};

bool escaped_in_quotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

}  // namespace

std::string exec_line(const std::vector<std::string>& arguments) {
  std::vector<std::string> started = arguments;
  // For example {"/opt/a%b", "-x"} is written as "/bin/sh" "-c" "exec \"\$0\" \"\$@\"" "/opt/a%%b"
  // "-x", and the shell then runs /opt/a%b with -x.
  if (!started.empty() && started.front().find('%') != std::string::npos) {
    started.insert(started.begin(), shell_start.begin(), shell_start.end());
  }
  std::string line;
  for (const std::string& argument : started) {
    if (!line.empty()) line += ' ';
    line += '"';
    for (char c : argument) {
      if (escaped_in_quotes(c)) line += '\\';
      else if (c == '%') line += '%';
      line += c;
    }
    line += '"';
  }
  return line;
}

std::optional<std::vector<std::string>> exec_arguments(std::string_view line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;  // an empty pair of quotes is an argument too
  enum class Quote { none, double_quote, single_quote } quote = Quote::none;

  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Field codes are handled before quoting, inside quotes too. "%%" yields '%' and a known code
    // is dropped, so "a%fb" reads as "ab" and a lone "%f" adds no argument. An unknown code or a
    // trailing '%' fails the whole line.
    if (c == '%') {
      if (i + 1 == line.size()) return std::nullopt;
      const char code = line[++i];
      if (code == '%') {
        current += '%';
        in_argument = true;
      } else if (field_codes.find(code) == std::string_view::npos) {
        return std::nullopt;
      }
      continue;
    }
    switch (quote) {
      case Quote::double_quote:
        if (c == '"') quote = Quote::none;
        else if (c == '\\' && i + 1 < line.size() && escaped_in_quotes(line[i + 1])) current += line[++i];
        else current += c;
        continue;
      case Quote::single_quote:
        if (c == '\'') quote = Quote::none;
        else current += c;
        continue;
      case Quote::none:
        break;
    }
    // Outside quotes, spaces, tabs and newlines separate arguments, and a backslash takes any next
    // character literally.
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
      continue;
    }
    in_argument = true;
    if (c == '"') quote = Quote::double_quote;
    else if (c == '\'') quote = Quote::single_quote;
    else if (c == '\\' && i + 1 < line.size()) current += line[++i];
    else current += c;
  }
  if (quote != Quote::none) return std::nullopt;
  if (in_argument) arguments.push_back(std::move(current));
  // The wrapper is stripped only when an argument follows it, which gives back the list that
  // exec_line was given.
  if (arguments.size() > shell_start.size() && std::equal(shell_start.begin(), shell_start.end(), arguments.begin())) {
    arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(shell_start.size()));
  }
  return arguments;
}

}  // namespace orvalia::linux_port
