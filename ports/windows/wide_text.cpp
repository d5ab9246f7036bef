/*
 * Moves text between the core's UTF-8 and the Windows API's wchar_t by converting through UTF-16
 * code units, which are copied one for one into wchar_t.
 */
#include "wide_text.hpp"

#include "utf16.hpp"

namespace orvalia::windows_port {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Windows API's text is UTF-16");

std::wstring wide_of(std::u16string_view units) { return std::wstring(units.begin(), units.end()); }

std::u16string units_of(std::wstring_view wide) { return std::u16string(wide.begin(), wide.end()); }

std::optional<std::wstring> to_wide(std::string_view utf8) {
  std::optional<std::u16string> units = utf8_to_utf16(utf8);
  if (!units) return std::nullopt;
  return wide_of(*units);
}

std::optional<std::string> from_wide(std::wstring_view wide) { return utf16_to_utf8(units_of(wide)); }

std::string from_wide_replacing(std::wstring_view wide) {
  std::u16string units = units_of(wide);
  const auto is_high = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto is_low = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  // A high surrogate followed by a low one is kept as a pair, and any other surrogate becomes
  // U+FFFD. Example: D83D DE00 stays, while D800 0041 becomes FFFD 0041.
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
      ++i;
    } else if (is_high(units[i]) || is_low(units[i])) {
      units[i] = u'\uFFFD';
    }
  }
  return utf16_to_utf8(units).value_or("");
}

}  // namespace orvalia::windows_port
