/*
 * Turns the Http group's JSON messages into typed values: settings for createClient, a client id
 * for dropClient and a whole PageHttpRequest for httpRequest. read_http_request reads its fields
 * in a fixed order (client, method, url, query, headers, body, timeout, responseType) and returns
 * the first failure text, so a message with several faults reports only the earliest. The body,
 * form-part, header and byte readers nest under it, and each stops at the first bad value instead
 * of keeping partial data. Durations for both clients and requests pass through read_duration,
 * which clamps them to the millisecond range the transfer library takes.
 */
#include "http_request_reader.hpp"

#include <algorithm>
#include <limits>

#include "facility_reader.hpp"

namespace orvalia {

namespace {

// When a plain duration is not a whole number, this is used as the expected-type text, so the
// failure names both accepted forms.
constexpr std::string_view duration_expected = "a whole number of seconds or an object with `secs` and `nanos`";

// RFC 9110 token characters: what a method and a header name are made of.
bool is_token(std::string_view text) {
  // Apart from ASCII letters and digits, these are the only characters a token may hold. An empty
  // text is never a token.
  constexpr std::string_view specials = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           specials.find(c) != std::string_view::npos;
  });
}

// A header value may not end the header line early: no CR, LF or NUL.
bool is_header_value(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// Every element must be a whole number from 0 to 255. The first value out of range or of another
// type fails the whole sequence, so [1, 256] gives the u8 error and no bytes. An empty array gives
// an empty string.
Result<std::string> read_bytes(const json& value) {
  if (!value.is_array()) return Error{invalid_type_text(value, "a sequence")};
  std::string bytes;
  bytes.reserve(value.size());
  for (const json& item : value) {
    auto byte = read_unsigned(item, 255, "u8");
    if (!byte) return byte.error();
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

// An optional map of texts, in the map's order.
Result<std::vector<std::pair<std::string, std::string>>> read_text_map(const json& object, std::string_view field) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const json* map = find_member(object, field);
  // A missing or null map reads as no pairs, which keeps query and headers optional. A value that
  // is not a string fails rather than being converted, so {"page": 2} is refused instead of
  // becoming "2".
  if (!map || map->is_null()) return pairs;
  if (!map->is_object()) return Error{invalid_type_text(*map, "a map")};
  for (const auto& [name, value] : map->items()) {
    if (!value.is_string()) return Error{invalid_type_text(value, "a string")};
    pairs.emplace_back(name, value.get<std::string>());
  }
  return pairs;
}

// Header names must be tokens, and values may hold no CR, LF or NUL, so no value can start a
// header line of its own.
Result<std::vector<HttpHeader>> read_headers(const json& options) {
  auto pairs = read_text_map(options, "headers");
  if (!pairs) return pairs.error();
  std::vector<HttpHeader> headers;
  for (auto& [name, value] : *pairs) {
    if (!is_token(name)) return Error{"invalid HTTP header name"};
    if (!is_header_value(value)) return Error{"failed to parse header value"};
    headers.push_back(HttpHeader{std::move(name), std::move(value)});
  }
  return headers;
}

// The JSON shape picks the part's kind: a string is text, an array is raw bytes, and an object
// must carry `file` as either a path string or a byte array. For example, {"file": "a.txt",
// "mime": "text/plain"} gives a file_path part with that type, while {"file": [1, 2]} gives
// file_contents of two bytes.
Result<PageFormPart> read_form_part(const std::string& name, const json& value) {
  PageFormPart part;
  part.name = name;
  if (value.is_string()) {
    part.value = value.get<std::string>();
    return part;
  }
  if (value.is_array()) {
    auto bytes = read_bytes(value);
    if (!bytes) return bytes.error();
    part.kind = PageFormPart::Kind::bytes;
    part.value = std::move(*bytes);
    return part;
  }
  if (!value.is_object()) {
    return Error{invalid_type_text(value, "a text, an array of byte values or a file part")};
  }
  const json* file = find_member(value, "file");
  if (!file) return Error{missing_field_text("file")};
  if (file->is_string()) {
    part.kind = PageFormPart::Kind::file_path;
    part.value = file->get<std::string>();
  } else {
    auto contents = read_bytes(*file);
    // Any failure here, including a single byte out of range, is reported as a wrong type for the
    // file value, because a file may take either form.
    if (!contents) return Error{invalid_type_text(*file, "a path or an array of byte values")};
    part.kind = PageFormPart::Kind::file_contents;
    part.value = std::move(*contents);
  }
  // Only file parts read `mime` and `fileName`. Text and byte parts leave both empty.
  auto mime = read_optional_string(value, "mime");
  if (!mime) return mime.error();
  auto file_name = read_optional_string(value, "fileName");
  if (!file_name) return file_name.error();
  // The type becomes a header line of its part.
  if (*mime && !is_header_value(**mime)) return Error{"failed to parse header value"};
  part.mime = std::move(*mime);
  part.file_name = std::move(*file_name);
  return part;
}

// The body is an adjacently tagged object {type, payload}, and an absent or null body means none.
// The type is checked against the four names before the payload is looked up, so an unknown type
// is reported even when the payload is missing.
Result<PageHttpBody> read_body(const json& options) {
  PageHttpBody body;
  const json* value = find_member(options, "body");
  if (!value || value->is_null()) return body;
  if (!value->is_object()) return Error{invalid_type_text(*value, "adjacently tagged enum Body")};
  auto type = read_string(*value, "type");
  if (!type) return type.error();
  const std::initializer_list<std::string_view> types = {"Form", "Json", "Text", "Bytes"};
  if (std::find(types.begin(), types.end(), *type) == types.end()) return Error{unknown_variant_text(*type, types)};
  const json* payload = find_member(*value, "payload");
  if (!payload) return Error{missing_field_text("payload")};

  if (*type == "Json") {
    body.kind = PageHttpBody::Kind::json_text;
    // Any JSON value is accepted here and written back as compact text, so the sender's spacing is
    // not kept.
    body.data = payload->dump();
  } else if (*type == "Text") {
    if (!payload->is_string()) return Error{invalid_type_text(*payload, "a string")};
    body.kind = PageHttpBody::Kind::text;
    body.data = payload->get<std::string>();
  } else if (*type == "Bytes") {
    auto bytes = read_bytes(*payload);
    if (!bytes) return bytes.error();
    body.kind = PageHttpBody::Kind::bytes;
    body.data = std::move(*bytes);
  } else {
    if (!payload->is_object()) return Error{invalid_type_text(*payload, "a map")};
    body.kind = PageHttpBody::Kind::form;
    // Parts keep the payload object's iteration order, and the first bad part fails the whole
    // body.
    for (const auto& [name, part_value] : payload->items()) {
      auto part = read_form_part(name, part_value);
      if (!part) return part.error();
      body.form.push_back(std::move(*part));
    }
  }
  return body;
}

// An absent or null value means parsed JSON. Any other value must be 1, 2 or 3, which match the
// enum's values, so the cast below is exact. A value of 4 gets the "expected one of" text, while
// 70000 fails earlier as out of the u16 range.
Result<ResponseType> read_response_type(const json& options) {
  const json* value = find_member(options, "responseType");
  if (!value || value->is_null()) return ResponseType::parsed_json;
  auto number = read_unsigned(*value, std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!number) return number.error();
  if (*number < 1 || *number > 3) {
    return Error{"invalid value: " + describe_json_value(*value) + ", expected one of `1`, `2`, `3`"};
  }
  return static_cast<ResponseType>(*number);
}

}  // namespace

Result<std::chrono::milliseconds> read_duration(const json& value) {
  std::uint64_t secs = 0, nanos = 0;
  if (value.is_object()) {
    const json* s = find_member(value, "secs");
    if (!s) return Error{missing_field_text("secs")};
    const json* n = find_member(value, "nanos");
    if (!n) return Error{missing_field_text("nanos")};
    // nanos is read as a u32 and is not capped below one second, so {secs: 1, nanos: 2500000000}
    // counts as 3500 ms.
    auto read_secs = read_unsigned(*s, std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!read_secs) return read_secs.error();
    auto read_nanos = read_unsigned(*n, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!read_nanos) return read_nanos.error();
    secs = *read_secs;
    nanos = *read_nanos;
  } else {
    auto read_secs = read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), duration_expected);
    if (!read_secs) return read_secs.error();
    secs = *read_secs;
  }
  // The transfer library counts in milliseconds, in a 32-bit number on some systems: a zero
  // duration still gives the request a moment, and anything past 24 days waits as long as that.
  constexpr std::uint64_t longest = std::numeric_limits<std::int32_t>::max();
  // The seconds are checked first so that secs * 1000 cannot overflow. longest / 1000 is 2147483,
  // so 2147484 seconds or more gives longest, which is 2147483647 ms. Within range, {secs: 2,
  // nanos: 999999} gives 2000 ms, because partial milliseconds are dropped.
  const std::uint64_t ms = secs > longest / 1000 ? longest : std::min(longest, secs * 1000 + nanos / 1'000'000);
  return std::chrono::milliseconds(std::max<std::uint64_t>(ms, 1));
}

// Missing or null options give default settings. Each field is applied only when it is present and
// not null, and the other fields keep HttpClientSettings' defaults.
Result<HttpClientSettings> read_client_settings(const json& message) {
  HttpClientSettings settings;
  const json* options = find_member(message, "options");
  if (!options || options->is_null()) return settings;
  if (!options->is_object()) return Error{invalid_type_text(*options, "a map")};
  if (const json* redirects = find_member(*options, "maxRedirections"); redirects && !redirects->is_null()) {
    // The bound is the u32 maximum, even though the error text names usize.
    auto count = read_unsigned(*redirects, std::numeric_limits<std::uint32_t>::max(), "usize");
    if (!count) return count.error();
    settings.max_redirects = static_cast<unsigned>(*count);
  }
  if (const json* timeout = find_member(*options, "connectTimeout"); timeout && !timeout->is_null()) {
    auto duration = read_duration(*timeout);
    if (!duration) return duration.error();
    settings.connect_timeout = *duration;
  }
  return settings;
}

Result<std::uint32_t> read_client_id(const json& message) { return read_u32(message, "client"); }

Result<PageHttpRequest> read_http_request(const json& message) {
  PageHttpRequest request;
  auto client = read_client_id(message);
  if (!client) return client.error();
  request.client = *client;
  const json* options = find_member(message, "options");
  // Unlike createClient, httpRequest requires options.
  if (!options) return Error{missing_field_text("options")};
  if (!options->is_object()) return Error{invalid_type_text(*options, "a map")};

  auto method = read_string(*options, "method");
  if (!method) return method.error();
  if (!is_token(*method)) return Error{"invalid HTTP method"};
  request.method = std::move(*method);

  auto url_text = read_string(*options, "url");
  if (!url_text) return url_text.error();
  // The URL is parsed while the message is read, so a malformed one is refused here, with the
  // parser's own reason added to the failure text.
  auto url = parse_url(*url_text);
  if (!url) return Error{"invalid value: " + describe_json_value(*url_text) + ", expected a URL (" + url.error().text + ")"};
  request.url = std::move(*url);

  auto query = read_text_map(*options, "query");
  if (!query) return query.error();
  request.query = std::move(*query);
  auto headers = read_headers(*options);
  if (!headers) return headers.error();
  request.headers = std::move(*headers);
  auto body = read_body(*options);
  if (!body) return body.error();
  request.body = std::move(*body);
  // A missing or null timeout leaves the field empty rather than zero.
  if (const json* timeout = find_member(*options, "timeout"); timeout && !timeout->is_null()) {
    auto duration = read_duration(*timeout);
    if (!duration) return duration.error();
    request.timeout = *duration;
  }
  auto response_type = read_response_type(*options);
  if (!response_type) return response_type.error();
  request.response_type = *response_type;
  return request;
}

}  // namespace orvalia
