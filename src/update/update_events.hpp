#pragma once
// What the updater tells the pages: the status event "kovra://update-status" and the download
// progress event "kovra://update-download-progress", each to every window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalia {

class Bridge;

inline constexpr const char* update_status_event = "kovra://update-status";
inline constexpr const char* update_progress_event = "kovra://update-download-progress";
inline constexpr const char* check_update_event = "kovra://update";

namespace update_status {
inline constexpr const char* up_to_date = "UPTODATE";
inline constexpr const char* error = "ERROR";
inline constexpr const char* downloaded = "DOWNLOADED";
}  // namespace update_status

// Thread-safe.
class UpdateEvents {
 public:
  virtual ~UpdateEvents() = default;
  virtual void status(std::string_view status, const std::optional<std::string>& error) = 0;
  virtual void progress(std::uint64_t chunk_length, std::optional<std::uint64_t> content_length) = 0;
};

// The payloads' JSON texts, members in their order: {"status":…,"error":…} and
// {"chunkLength":…,"contentLength":…}.
std::string status_payload(std::string_view status, const std::optional<std::string>& error);
std::string progress_payload(std::uint64_t chunk_length, std::optional<std::uint64_t> content_length);

// The events as the bridge delivers them to every open window.
class BridgeUpdateEvents final : public UpdateEvents {
 public:
  explicit BridgeUpdateEvents(Bridge& bridge) : m_bridge(bridge) {}
  void status(std::string_view status, const std::optional<std::string>& error) override;
  void progress(std::uint64_t chunk_length, std::optional<std::uint64_t> content_length) override;

 private:
  Bridge& m_bridge;
};

}  // namespace orvalia
