#pragma once
// Reading the Http group's messages: a client's settings, and a request with its body, each with
// the reader's failure texts.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../http/http_client.hpp"
#include "../../json_reader.hpp"
#include "../../url.hpp"
#include "http_client_table.hpp"

namespace orvalia {

// What the page wants the response body as.
enum class ResponseType { parsed_json = 1, text = 2, bytes = 3 };

// One value of a form body.
struct PageFormPart {
  enum class Kind { text, bytes, file_path, file_contents };
  std::string name;
  Kind kind = Kind::text;
  std::string value;  // the text, the bytes, the file's contents or its path
  std::optional<std::string> mime;
  std::optional<std::string> file_name;
};

struct PageHttpBody {
  enum class Kind { none, json_text, text, bytes, form };
  Kind kind = Kind::none;
  std::string data;  // the JSON text, the text or the bytes
  std::vector<PageFormPart> form;
};

struct PageHttpRequest {
  std::uint32_t client = 0;
  std::string method;
  Url url;
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<HttpHeader> headers;
  PageHttpBody body;
  std::optional<std::chrono::milliseconds> timeout;
  ResponseType response_type = ResponseType::parsed_json;
};

// createClient: the optional `options` with `maxRedirections` and `connectTimeout`.
Result<HttpClientSettings> read_client_settings(const json& message);
// dropClient: the `client` id.
Result<std::uint32_t> read_client_id(const json& message);
// httpRequest: the `client` id and the request in `options`.
Result<PageHttpRequest> read_http_request(const json& message);

// A whole number of seconds, or an object with `secs` and `nanos`.
Result<std::chrono::milliseconds> read_duration(const json& value);

}  // namespace orvalia
