#include "http_response_answer.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace orvalia {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Checks a text for JSON syntax in one pass, keeping nothing of it (no tree) but the parser's
// message on failure.
class JsonSyntaxCheck final : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    message = e.what();
    return false;
  }
  std::string message;
};

// "[1,2,255]", refused before it is written when it would pass the room left.
Result<std::string> bytes_text(const std::string& body, std::size_t room) {
  std::size_t length = 2 + (body.empty() ? 0 : body.size() - 1);
  for (unsigned char c : body) length += c >= 100 ? 3 : c >= 10 ? 2 : 1;
  if (length > room) return Error{""};
  std::string text;
  text.reserve(length);
  text += '[';
  char digits[4];
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i) text += ',';
    const auto c = static_cast<unsigned char>(body[i]);
    int n = 0;
    if (c >= 100) digits[n++] = static_cast<char>('0' + c / 100);
    if (c >= 10) digits[n++] = static_cast<char>('0' + c / 10 % 10);
    digits[n++] = static_cast<char>('0' + c % 10);
    text.append(digits, static_cast<std::size_t>(n));
  }
  text += ']';
  return text;
}

}  // namespace

std::string response_too_large_text(std::size_t limit) {
  return "response body too large: the answer to the page would be longer than " + std::to_string(limit) + " bytes";
}

bool PageResponseCollector::on_head(const HttpResponseHead& head) {
  m_head = head;
  return true;
}

bool PageResponseCollector::on_body(std::span<const std::uint8_t> piece) {
  if (piece.size() > m_limit - m_body.size()) {
    m_too_large = true;
    return false;
  }
  m_body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  return true;
}

Result<std::string> response_answer(const HttpResponseHead& head, std::string body, ResponseType type,
                                    std::size_t limit) {
  json headers = json::object();
  std::map<std::string, std::vector<std::string>> raw;
  for (const HttpHeader& header : head.headers) {
    std::string name = lower(header.name);
    headers[name] = header.value;  // the last of a repeated header
    raw[std::move(name)].push_back(header.value);
  }
  const json described = {{"url", head.url}, {"status", head.status}, {"headers", headers}, {"rawHeaders", raw}};
  // Header texts that are not UTF-8 reach the page with replacement characters.
  std::string answer = described.dump(-1, ' ', false, json::error_handler_t::replace);
  answer.pop_back();  // the closing brace: the data joins the object
  answer += ",\"data\":";
  const std::size_t room = limit > answer.size() + 1 ? limit - answer.size() - 1 : 0;

  std::string data;
  switch (type) {
    case ResponseType::parsed_json: {
      JsonSyntaxCheck check;
      if (!json::sax_parse(body, &check)) return Error{"Network Error: error decoding response body: " + check.message};
      data = std::move(body);  // valid JSON text, handed on as it came
      break;
    }
    case ResponseType::text:
      // Bytes that are not UTF-8 read as replacement characters, as a lenient decoder gives them.
      data = json(std::move(body)).dump(-1, ' ', false, json::error_handler_t::replace);
      break;
    case ResponseType::bytes: {
      auto text = bytes_text(body, room);
      if (!text) return Error{response_too_large_text(limit)};
      data = std::move(*text);
      break;
    }
  }
  if (data.size() > room) return Error{response_too_large_text(limit)};
  answer += data;
  answer += '}';
  return answer;
}

}  // namespace orvalia
