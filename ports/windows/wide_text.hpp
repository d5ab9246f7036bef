#pragma once
// Texts of the Windows API (wchar_t, UTF-16) and the core's UTF-8. The conversion is the core's own
// (utf16.hpp); this only re-types the code units, which are the same on Windows.
#include <optional>
#include <string>
#include <string_view>

namespace orvalia::windows_port {

// Nothing for text that is not valid UTF-8.
std::optional<std::wstring> to_wide(std::string_view utf8);
// Nothing for text with an unpaired surrogate.
std::optional<std::string> from_wide(std::wstring_view wide);
// Unpaired surrogates become U+FFFD: for texts that are shown or passed on, never compared.
std::string from_wide_replacing(std::wstring_view wide);

std::wstring wide_of(std::u16string_view units);
std::u16string units_of(std::wstring_view wide);

}  // namespace orvalia::windows_port
