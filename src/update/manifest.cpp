/*
 * Parses an update manifest body as JSON while noting which top-level keys repeat, then decodes it
 * into a version, optional notes and date, and either a per-platform map or one top-level entry.
 * Decoding stops at the first problem and returns its text. parse_manifest_body must run first,
 * because only it records the repeats that decode_update_manifest rejects. select_platform then
 * picks the entry for one platform key.
 */
#include "manifest.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "../url.hpp"
#include "rfc3339.hpp"

namespace orvalia {

namespace {

const json* member(const json& object, std::string_view key) {
  const auto it = object.find(key);
  // Null when the key is absent, which lets callers tell absence from a JSON null.
  return it == object.end() ? nullptr : &*it;
}

// A boolean member that may be absent (false) but not null.
Result<bool> flag(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (!value) return false;
  // A JSON null is not a boolean, so an explicit null fails here rather than reading as false.
  if (!value->is_boolean()) return Error{invalid_type_text(*value, "a boolean")};
  return value->get<bool>();
}

Status check_absolute_url(const std::string& text) {
  auto url = parse_url(text);
  // The parser's text comes first, and the rejected URL is appended after a colon.
  if (!url) return Error{url.error().text + ": " + text};
  return Status::success();
}

Result<PlatformEntry> decode_platform_entry(const json& value) {
  if (!value.is_object()) return Error{invalid_type_text(value, "a map")};
  PlatformEntry entry;
  // Checks run in the order url, its parse, signature, then the flag, and the first failure is
  // returned.
  auto url = read_string(value, "url");
  if (!url) return url.error();
  if (Status s = check_absolute_url(*url); !s) return s.error();
  auto signature = read_string(value, "signature");
  if (!signature) return signature.error();
  auto elevated = flag(value, "with_elevated_task");
  if (!elevated) return elevated.error();
  entry.url = std::move(url).value();
  entry.signature = std::move(signature).value();
  entry.with_elevated_task = *elevated;
  return entry;
}

// The top-level keys the manifest reads; "name" is another name of "version".
std::string field_of(const std::string& key) { return key == "name" ? "version" : key; }
constexpr std::array<std::string_view, 8> manifest_keys = {"version", "name", "notes", "pub_date",
                                                           "platforms", "url", "signature", "with_elevated_task"};

}  // namespace

Result<ManifestBody> parse_manifest_body(std::string_view body) {
  ManifestBody out;
  std::vector<std::set<std::string>> keys_by_depth;
  // The reader keeps only the last of repeated keys; this notes the repeats of the top level.
  const json::parser_callback_t note_keys = [&](int depth, json::parse_event_t event, json& parsed) {
    // Only the top-level object resets the set, and only keys directly inside it are noted, so
    // repeats in nested objects keep the reader's last value unreported.
    if (event == json::parse_event_t::object_start && depth == 0) keys_by_depth.assign(1, {});
    if (event == json::parse_event_t::key && depth == 1 && !keys_by_depth.empty()) {
      const std::string key = parsed.get<std::string>();
      if (!keys_by_depth[0].insert(key).second) out.repeated_keys.push_back(key);
    }
    // Returning true keeps every parsed value.
    return true;
  };
  try {
    out.value = json::parse(body.begin(), body.end(), note_keys);
  } catch (const json::exception& e) {
    std::string message = e.what();
    // "[json.exception.parse_error.101] parse error at …": the id says nothing to a reader.
    if (message.starts_with("[json.exception.")) message.erase(0, message.find(']') + 2);
    return Error{message};
  }
  return out;
}

Result<UpdateManifest> decode_update_manifest(const ManifestBody& body) {
  const json& value = body.value;
  if (!value.is_object()) return Error{invalid_type_text(value, "a map")};

  for (const std::string& key : body.repeated_keys) {
    // Repeats of keys the manifest does not read are allowed; a repeated "name" is reported as
    // `version`.
    if (std::ranges::find(manifest_keys, key) != manifest_keys.end()) return Error{"duplicate field `" + field_of(key) + "`"};
  }
  if (member(value, "name") && member(value, "version")) return Error{"duplicate field `version`"};

  UpdateManifest manifest;
  const json* version = member(value, "version");
  if (!version) version = member(value, "name");
  if (!version) return Error{missing_field_text("version")};
  if (!version->is_string()) return Error{invalid_type_text(*version, "a string")};
  // Every leading 'v' is removed, so "vv1.2.0" is read as "1.2.0".
  std::string_view version_text = version->get_ref<const std::string&>();
  while (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto parsed = parse_semantic_version(version_text);
  if (!parsed) return parsed.error();
  manifest.version = std::move(parsed).value();

  auto notes = read_optional_string(value, "notes");
  if (!notes) return notes.error();
  manifest.notes = std::move(notes).value();

  auto pub_date = read_optional_string(value, "pub_date");
  if (!pub_date) return pub_date.error();
  if (*pub_date) {
    if (Status s = check_rfc3339_date_time(**pub_date); !s) {
      return Error{"invalid value for `pub_date`: " + s.error_text()};
    }
  }
  manifest.pub_date = std::move(pub_date).value();

  const json* platforms = member(value, "platforms");
  // A null "platforms" counts as absent and selects the single-platform form.
  if (platforms && !platforms->is_null()) {
    if (!platforms->is_object()) return Error{invalid_type_text(*platforms, "a map")};
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, entry_value] : platforms->items()) {
      auto entry = decode_platform_entry(entry_value);
      if (!entry) return entry.error();
      entries.emplace(key, std::move(entry).value());
    }
    manifest.platforms = std::move(entries);
    // With a platforms map, the top-level url, signature and with_elevated_task are never read.
    return manifest;
  }

  // The single-platform form.
  auto url = read_optional_string(value, "url");
  if (!url) return url.error();
  if (!*url) return Error{"the `url` field was not set on the updater response"};
  auto signature = read_optional_string(value, "signature");
  if (!signature) return signature.error();
  if (!*signature) return Error{"the `signature` field was not set on the updater response"};
  // The url is checked for presence, then the signature, and only then is the url parsed, so a
  // missing signature is reported before a bad url.
  if (Status s = check_absolute_url(**url); !s) return s.error();
  auto elevated = flag(value, "with_elevated_task");
  if (!elevated) return elevated.error();
  manifest.single = PlatformEntry{std::move(**url), std::move(**signature), *elevated};
  return manifest;
}

Result<PlatformEntry> select_platform(const UpdateManifest& manifest, const std::string& platform_key) {
  // Without a platforms map, the single entry is returned whatever the key.
  if (!manifest.platforms) return manifest.single;
  const auto it = manifest.platforms->find(platform_key);
  if (it == manifest.platforms->end()) {
    return Error{"the platform `" + platform_key + "` was not found on the response `platforms` object"};
  }
  return it->second;
}

}  // namespace orvalia
