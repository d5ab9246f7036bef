/*
 * Asks each configured endpoint in turn for the update manifest and turns the first one that
 * decodes into an update record. ManifestResponse keeps the status of each answer and the body
 * only of a 2xx answer other than 204. The loop can therefore pass over silent or non-2xx
 * endpoints, stop at a 204 with nothing to offer, and fail at once on a broken body, bad JSON or
 * an unparsable URL. A manifest that decodes badly is remembered and returned unless a later
 * endpoint gives a good one or a 204.
 */
#include "update_check.hpp"

#include "../url.hpp"
#include "endpoint.hpp"
#include "manifest.hpp"

namespace orvalia {

namespace {

constexpr unsigned check_redirect_limit = 10;

// Reads the body of a 2xx answer other than 204; stops at the head of every other answer.
class ManifestResponse final : public HttpResponseReader {
 public:
  bool on_head(const HttpResponseHead& head) override {
    m_status = head.status;
    return wants_body();
  }
  bool on_body(std::span<const std::uint8_t> piece) override {
    m_body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  }

  std::optional<unsigned> status() const { return m_status; }
  // 204 is left out: it means nothing newer, so no body is read.
  bool wants_body() const { return m_status && *m_status >= 200 && *m_status <= 299 && *m_status != 204; }
  const std::string& body() const { return m_body; }

 private:
  std::optional<unsigned> m_status;
  std::string m_body;
};

}  // namespace

Result<std::optional<UpdateRecord>> check_for_update(HttpClient& http, const CheckSettings& settings) {
  const std::string current = settings.current_version.text();
  // The canonical current version fills the endpoint template and also goes into the record.
  const EndpointValues values{current, settings.target.target, settings.target.arch};

  std::optional<UpdateManifest> manifest;
  std::optional<Error> remembered;
  for (const std::string& endpoint : settings.endpoints) {
    const std::string url = endpoint_request_url(endpoint, values);
    // A URL that does not parse after filling ends the whole check, without trying the next
    // endpoint.
    if (auto parsed = parse_url(url); !parsed) return Error{"Kovra API error: " + parsed.error().text};

    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", updater_user_agent}};
    request.max_redirects = check_redirect_limit;
    request.stall = settings.stall;
    ManifestResponse response;
    // The send result is read only after the status, so an answer whose head arrived is judged by
    // its status even if the transfer failed afterwards.
    const Status sent = http.send(request, response);

    if (!response.status()) continue;  // no answer: the next endpoint, nothing remembered
    // A non-2xx answer is passed over and keeps any decoding error remembered from an earlier
    // endpoint.
    if (*response.status() < 200 || *response.status() > 299) continue;
    if (*response.status() == 204) return std::optional<UpdateRecord>{};
    if (!sent) return Error{"Kovra API error: " + sent.error_text()};  // the body broke off

    auto body = parse_manifest_body(response.body());
    // Invalid JSON fails at once, unlike JSON that parses but does not decode as a manifest.
    if (!body) return Error{"Kovra API error: " + body.error().text};
    auto decoded = decode_update_manifest(*body);
    if (!decoded) {
      remembered = Error{"JSON error: " + decoded.error().text};
      continue;
    }
    // A good manifest clears a decoding error left by an earlier endpoint.
    remembered.reset();
    manifest = std::move(decoded).value();
    break;
  }
  if (remembered) return *remembered;
  // Reached when no endpoint gave a 2xx answer with a body.
  if (!manifest) return Error{no_release_text};

  // The entry is required whether or not the offer is newer.
  auto entry = select_platform(*manifest, settings.target.target + "-" + settings.target.arch);
  if (!entry) return entry.error();

  UpdateRecord record;
  record.version = manifest->version.text();
  record.current_version = current;
  record.notes = manifest->notes;
  record.pub_date = manifest->pub_date;
  record.download_url = entry->url;
  record.signature = entry->signature;
  record.with_elevated_task = entry->with_elevated_task;
  // The test is strictly greater: if the current version is 1.2.0 and the offer is 1.2.0+b, newer
  // is true, because no build metadata ranks below any.
  record.newer = compare(manifest->version, settings.current_version) > 0;
  return std::optional<UpdateRecord>{std::move(record)};
}

}  // namespace orvalia
