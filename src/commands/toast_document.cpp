#include "toast_document.hpp"

namespace orvalia {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// Characters XML 1.0 does not allow in a document: the C0 controls other than tab, line feed and
// carriage return, and the noncharacters U+FFFE and U+FFFF (UTF-8 EF BF BE and EF BF BF).
bool is_control_outside_xml(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }
bool is_noncharacter_at(std::string_view text, std::size_t i) {
  return text.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < text.size() &&
         (text[i + 2] == '\xBE' || text[i + 2] == '\xBF');
}

}  // namespace

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_control_outside_xml(static_cast<unsigned char>(c))) {
      out += replacement_character;
      continue;
    }
    if (is_noncharacter_at(text, i)) {
      out += replacement_character;
      i += 2;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string toast_document(unsigned windows_major_version, std::string_view title, std::string_view body) {
  const char* template_name = windows_major_version > 6 ? "ToastGeneric" : "ToastText04";
  return std::string("<toast duration=\"short\"><visual><binding template=\"") + template_name + "\">" +
         "<text id=\"1\">" + escape_xml(title) + "</text>" +
         "<text id=\"2\"></text>" +
         "<text id=\"3\">" + escape_xml(body) + "</text>" +
         "</binding></visual><audio silent=\"true\" /></toast>";
}

}  // namespace orvalia
