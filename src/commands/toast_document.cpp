#include "toast_document.hpp"

namespace orvalia {

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
