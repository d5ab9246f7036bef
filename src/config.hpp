#pragma once
// The compiled-in configuration: one read-only record, made once at start-up and handed to the
// shell. A different setting is a different build.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvalia {

struct WindowConfig {
  std::string label;
  std::string page_entry;  // "index.html" stands for the application URL itself
  std::string title;
  int width = 0;  // logical pixels
  int height = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool transparent = false;
  bool decorations = false;
  bool always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::string user_agent;
  bool file_drop = true;
  // Extra arguments of the web engine (read by the Windows port); none configured here, so
  // effective_engine_arguments() gives the default.
  std::optional<std::string> engine_arguments;
};

struct RemoteAccessEntry {
  std::string domain;
  std::vector<std::string> window_labels;
  std::vector<std::string> extensions;
  std::optional<std::string> scheme;
  bool builtins_allowed = false;
};

struct ScopeConfig {
  std::optional<std::string> shell_open_pattern;
  std::vector<std::string> http_url_patterns;
  std::vector<std::string> file_allowance;
};

struct UpdaterConfig {
  bool active = false;
  bool builtin_dialog = false;
  std::vector<std::string> endpoints;  // stored percent-encoded
  std::string public_key;              // base64 of a minisign public-key file
  std::vector<std::string> installer_arguments;
  std::string install_mode;
};

struct PackagingConfig {
  std::string bundle_identifier;
  std::vector<std::string> icon_files;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string authors;
  std::string description;

  std::string app_host;
  std::string apex_domain;
  std::string update_host;
  std::string app_url;
  bool page_api_global = true;

  std::vector<WindowConfig> windows;

  std::string content_security_policy;
  bool freeze_prototype = false;
  bool rewrite_own_policy = true;
  bool http_asset_scheme = false;
  std::vector<RemoteAccessEntry> remote_access;
  ScopeConfig scopes;
  UpdaterConfig updater;
  PackagingConfig packaging;
};

// The engine arguments used when a window configures none.
inline constexpr const char* default_engine_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

inline std::string effective_engine_arguments(const WindowConfig& window) {
  return window.engine_arguments.value_or(default_engine_arguments);
}

// The configuration of this build. Built once; the reference stays valid for the whole run.
const Config& build_config();

// The apex domain of a host: the same name without its first label ("app.x.test" -> "x.test").
std::string apex_domain_of(const std::string& host);

// The content security policy text for the given hosts, exactly as the shell serves it.
std::string content_security_policy_for(const std::string& app_host, const std::string& apex);

}  // namespace orvalia
