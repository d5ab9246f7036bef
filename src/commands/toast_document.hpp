#pragma once
// The toast document handed to the Windows notifier: a short, silent toast with the title, an
// empty second line and the body.
#include <string>
#include <string_view>

namespace orvalia {

// Text content that keeps the document well-formed: each character XML 1.0 forbids becomes U+FFFD,
// then the five characters with predefined XML entities become those entities.
std::string escape_xml(std::string_view text);

// "ToastGeneric" after Windows 8.1 (major version 6), "ToastText04" up to it.
std::string toast_document(unsigned windows_major_version, std::string_view title, std::string_view body);

}  // namespace orvalia
