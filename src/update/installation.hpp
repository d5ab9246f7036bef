#pragma once
// The update operation of an accepted offer: download, verify, stage, launch, and the end of the
// process. Nothing is written to disk before the package's signature is proven.
#include <optional>
#include <string>

#include "../http/http_client.hpp"
#include "installer_launch.hpp"
#include "update_check.hpp"
#include "update_events.hpp"

namespace orvalia {

struct InstallSettings {
  std::string public_key;  // base64 of the minisign public-key file
  LaunchSettings launch;
  std::optional<StallLimit> stall;
};

struct InstallServices {
  HttpClient& http;
  UpdateEvents& events;
  LaunchServices launch;
};

// Blocking. Returns only when no installer was started: a failure text, or success when the
// attempt was given up quietly (see launch_installer).
Status install_update(const UpdateRecord& record, const InstallSettings& settings, const InstallServices& services);

}  // namespace orvalia
