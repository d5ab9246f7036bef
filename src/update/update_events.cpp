/*
 * Builds the JSON payloads of the two update events and sends them through the bridge. The free
 * functions produce the texts with their members in a fixed order, and BridgeUpdateEvents adds the
 * event name and passes the text on.
 */
#include "update_events.hpp"

#include <nlohmann/json.hpp>

#include "../bridge/bridge.hpp"

namespace orvalia {

namespace {
// Keeps members in insertion order, which the payloads fix.
using ordered = nlohmann::ordered_json;
}  // namespace

std::string status_payload(std::string_view status, const std::optional<std::string>& error) {
  ordered payload;
  payload["status"] = status;
  payload["error"] = error ? ordered(*error) : ordered(nullptr);
  // The replace handler turns invalid UTF-8 in an error message into replacement characters, so
  // dump does not throw.
  return payload.dump(-1, ' ', false, ordered::error_handler_t::replace);
}

std::string progress_payload(std::uint64_t chunk_length, std::optional<std::uint64_t> content_length) {
  ordered payload;
  payload["chunkLength"] = chunk_length;
  // An unknown total length is sent as null, not as 0.
  payload["contentLength"] = content_length ? ordered(*content_length) : ordered(nullptr);
  return payload.dump();
}

void BridgeUpdateEvents::status(std::string_view status, const std::optional<std::string>& error) {
  m_bridge.emit_json_text(update_status_event, status_payload(status, error));
}

void BridgeUpdateEvents::progress(std::uint64_t chunk_length, std::optional<std::uint64_t> content_length) {
  m_bridge.emit_json_text(update_progress_event, progress_payload(chunk_length, content_length));
}

}  // namespace orvalia
