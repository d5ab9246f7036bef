#pragma once
// Which documents may use the bridge and what they may reach, and the scopes the built-in
// facilities consult. Thread-safe: everything is fixed at start except the file allowance,
// which has its own lock.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../config.hpp"
#include "../text_match.hpp"
#include "../url.hpp"

namespace orvalia {

// The documentation of remote access, named in refusal texts: its configuration, then its API.
inline constexpr std::string_view remote_access_config_doc = "https://docs.orvalia.com/desktop/remote-access/configuration";
inline constexpr std::string_view remote_access_api_doc = "https://docs.orvalia.com/desktop/remote-access/api";

inline constexpr std::string_view not_allowed_by_scope = "Not allowed by the scope";

// How the policy sees the document that sent a call.
class PageAccess {
 public:
  enum class Kind { own, remote, refused };

  static PageAccess own() { return PageAccess(Kind::own, nullptr, {}); }
  static PageAccess remote(const RemoteAccessEntry& entry) { return PageAccess(Kind::remote, &entry, {}); }
  static PageAccess refused(std::string text) { return PageAccess(Kind::refused, nullptr, std::move(text)); }

  Kind kind() const { return m_kind; }
  const std::string& refusal() const { return m_refusal; }
  bool may_call_commands() const { return m_kind != Kind::refused; }
  bool may_call_builtins() const { return m_kind == Kind::own || (m_entry && m_entry->builtins_allowed); }
  bool may_call_extension(std::string_view name) const;

 private:
  PageAccess(Kind kind, const RemoteAccessEntry* entry, std::string refusal)
      : m_kind(kind), m_entry(entry), m_refusal(std::move(refusal)) {}
  Kind m_kind;
  const RemoteAccessEntry* m_entry;
  std::string m_refusal;
};

// A document served from the shell's own asset scheme, after the security policy was applied.
struct ServedAsset {
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class OriginPolicy {
 public:
  // The configuration must outlive the policy. Fails when a configured pattern does not compile.
  static Result<std::unique_ptr<OriginPolicy>> create(const Config& config);

  PageAccess classify(std::string_view window_label, std::string_view page_url) const;

  // Shell open: the address must match the configured pattern.
  Status check_open(std::string_view address) const;
  // Http: the normalised URL must match one of the configured globs.
  bool check_http_url(const Url& url) const;

  // The file allowance for form uploads. A folder admits the files directly inside it.
  void allow_path(const std::filesystem::path& path, bool is_folder);
  bool check_file(const std::filesystem::path& path) const;

  // The own asset scheme's security policy on one served document. `next_nonce` gives fresh
  // random numbers; `path` is the asset's path within the scheme.
  ServedAsset serve_own_asset(std::string_view path, std::string body,
                              const std::function<std::uint64_t()>& next_nonce) const;

 private:
  OriginPolicy(const Config& config, std::optional<Regex> open_pattern);

  const Config& m_config;
  std::optional<Url> m_app_url;
  std::optional<Regex> m_open_pattern;
  mutable std::mutex m_allowance_lock;  // guards m_allowed_files and m_allowed_folders
  std::set<std::filesystem::path> m_allowed_files;
  std::set<std::filesystem::path> m_allowed_folders;
};

}  // namespace orvalia
