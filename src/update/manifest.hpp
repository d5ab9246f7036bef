#pragma once
// The update manifest the update host answers with: its JSON reading, with the reader's messages
// ("missing field `version`", "invalid type: …"), and the two forms it comes in.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../json_reader.hpp"
#include "../result.hpp"
#include "semver.hpp"

namespace orvalia {

struct PlatformEntry {
  std::string url;  // absolute
  std::string signature;
  bool with_elevated_task = false;
};

struct UpdateManifest {
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, checked
  // The per-platform form: entries by platform key ("windows-x86_64").
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  // The single-platform form, when there is no "platforms".
  PlatformEntry single;
};

struct ManifestBody {
  json value;
  // Keys that appear more than once in the top-level object, in order of their second appearance.
  std::vector<std::string> repeated_keys;
};

// Parses a response body as JSON. Fails with the JSON reader's message.
Result<ManifestBody> parse_manifest_body(std::string_view body);

// Fails with the decoding message (without the "JSON error: " prefix).
Result<UpdateManifest> decode_update_manifest(const ManifestBody& body);

// The entry for a platform key: the member of "platforms", or the top-level fields. Fails with
// "the platform `<key>` was not found on the response `platforms` object".
Result<PlatformEntry> select_platform(const UpdateManifest& manifest, const std::string& platform_key);

}  // namespace orvalia
