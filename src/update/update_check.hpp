#pragma once
// The update check: asks the configured endpoints, in order, for the update manifest and makes the
// update record of the offer for this platform.
#include <optional>
#include <string>
#include <vector>

#include "../http/http_client.hpp"
#include "../platform.hpp"
#include "../result.hpp"
#include "semver.hpp"

namespace orvalia {

// What a successful check offers, and what the installation takes.
struct UpdateRecord {
  std::string version;          // offered, canonical, without leading "v"
  std::string current_version;  // canonical
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string download_url;
  std::string signature;
  bool with_elevated_task = false;
  bool newer = false;  // the offered version is above the current one
};

struct CheckSettings {
  SemanticVersion current_version;
  UpdateTarget target;
  std::vector<std::string> endpoints;  // stored, percent-encoded
  std::optional<StallLimit> stall;     // how long a silent server may hold the check
};

inline constexpr const char* updater_user_agent = "kovra/updater";
inline constexpr const char* no_release_text = "Could not fetch a valid release JSON from the remote";

// Blocking. Nothing: the host said there is nothing newer (204). A failure carries the text the
// page receives.
Result<std::optional<UpdateRecord>> check_for_update(HttpClient& http, const CheckSettings& settings);

}  // namespace orvalia
