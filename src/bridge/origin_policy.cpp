/*
 * Decides how a page is treated by comparing its URL with the app URL and the remote access
 * entries. It also answers the shell-open, HTTP and file scope checks, and rewrites the security
 * policy header of served HTML. Everything except the file allowance comes from the configuration,
 * which the policy holds by reference, and allow_path and check_file share that allowance under
 * one lock. A policy can only be built through create, so a configured open pattern that does not
 * compile fails before any check can run.
 */
#include "origin_policy.hpp"

#include <algorithm>

#include "script_text.hpp"
#include "../utf16.hpp"

namespace orvalia {

namespace {

// Sent as the allowed origin on every asset served, whether or not it is HTML.
constexpr std::string_view own_asset_origin = "https://orvalia.localhost";

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The refusal text for a page that no entry admits: `what` names the part that found no match,
// followed by both documentation addresses.
std::string scope_text(std::string_view what) {
  return "Scope not defined for " + std::string(what) + ". See " + std::string(remote_access_config_doc) +
         " and " + std::string(remote_access_api_doc);
}

// The configured policy as an ordered list of directives, each with its sources.
std::vector<std::pair<std::string, std::vector<std::string>>> parse_policy(std::string_view text) {
  // Splits on ';' and then on spaces, dropping empty segments and keeping the order for
  // reassembly; "a b;;c" gives ("a", ["b"]) and ("c", []).
  std::vector<std::pair<std::string, std::vector<std::string>>> directives;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string> words;
    std::size_t w = start;
    while (w < end) {
      while (w < end && text[w] == ' ') ++w;
      std::size_t e = w;
      while (e < end && text[e] != ' ') ++e;
      if (e > w) words.emplace_back(text.substr(w, e - w));
      w = e;
    }
    if (!words.empty()) directives.emplace_back(words.front(), std::vector<std::string>(words.begin() + 1, words.end()));
    start = end + 1;
  }
  return directives;
}

// Replaces each placeholder with a fresh number and returns the numbers made.
std::vector<std::uint64_t> fill_nonces(std::string& body, std::string_view placeholder,
                                       const std::function<std::uint64_t()>& next_nonce) {
  // Nonces are drawn in the order the placeholders appear. The search resumes after the inserted
  // number, so that number is never searched again.
  std::vector<std::uint64_t> made;
  for (std::size_t at = body.find(placeholder); at != std::string::npos; at = body.find(placeholder, at)) {
    made.push_back(next_nonce());
    const std::string number = std::to_string(made.back());
    body.replace(at, placeholder.size(), number);
    at += number.size();
  }
  return made;
}

}  // namespace

bool PageAccess::may_call_extension(std::string_view name) const {
  // An own page may call every extension; a refused page has no entry and so may call none.
  if (m_kind == Kind::own) return true;
  return m_entry && contains(m_entry->extensions, name);
}

Result<std::unique_ptr<OriginPolicy>> OriginPolicy::create(const Config& config) {
  std::optional<Regex> open_pattern;
  // With no pattern configured, no regex is kept and check_open then admits every address.
  if (config.scopes.shell_open_pattern) {
    auto compiled = Regex::compile(*config.scopes.shell_open_pattern);
    if (!compiled) return compiled.error();
    open_pattern = std::move(compiled).value();
  }
  return std::unique_ptr<OriginPolicy>(new OriginPolicy(config, std::move(open_pattern)));
}

OriginPolicy::OriginPolicy(const Config& config, std::optional<Regex> open_pattern)
    : m_config(config), m_open_pattern(std::move(open_pattern)) {
  // A malformed app URL leaves m_app_url empty, so no page can be classified as own.
  if (auto app = parse_url(config.app_url)) m_app_url = std::move(app).value();
  for (const std::string& text : config.scopes.file_allowance) {
    const std::filesystem::path path = path_from_utf8(text);
    std::error_code ec;
    // A path whose type cannot be read counts as a file, because is_directory gives false on
    // error.
    allow_path(path, std::filesystem::is_directory(path, ec));
  }
}

PageAccess OriginPolicy::classify(std::string_view window_label, std::string_view page_url) const {
  const auto url = parse_url(page_url);
  // Own means the same scheme, host and port as the app URL; the path is not compared.
  if (url && m_app_url && url->scheme == m_app_url->scheme && url->host == m_app_url->host &&
      url->port == m_app_url->port) {
    return PageAccess::own();
  }

  bool window_matched = false, domain_matched = false;
  const RemoteAccessEntry* chosen = nullptr;
  for (const RemoteAccessEntry& entry : m_config.remote_access) {
    const bool window = contains(entry.window_labels, window_label);
    const bool scheme = !entry.scheme || (url && *entry.scheme == url->scheme);
    // A domain matches only by exact host and never when the host is an IP, and only when the
    // entry names no scheme or the same scheme.
    const bool domain = scheme && url && !url->host_is_ip && url->host == entry.domain;
    window_matched = window_matched || window;
    domain_matched = domain_matched || domain;
    // The first entry, in configuration order, that matches both window and domain decides the
    // access.
    if (window && domain && !chosen) chosen = &entry;
  }
  if (chosen) return PageAccess::remote(*chosen);

  const std::string url_text(page_url), label(window_label);
  // The refusal names what was missing. If some entry lists the window, the URL was at fault; if
  // some entry lists the domain, the window was; otherwise both were.
  if (window_matched) return PageAccess::refused(scope_text("URL `" + url_text + "`"));
  if (domain_matched) return PageAccess::refused(scope_text("window `" + label + "`"));
  return PageAccess::refused(scope_text("window `" + label + "` and URL `" + url_text + "`"));
}

Status OriginPolicy::check_open(std::string_view address) const {
  if (!m_open_pattern || m_open_pattern->search(address)) return Status::success();
  return Error{"Scoped command argument at position 0 was found, but failed regex validation " +
               m_open_pattern->pattern()};
}

bool OriginPolicy::check_http_url(const Url& url) const {
  // With no globs configured, every URL is refused.
  return std::any_of(m_config.scopes.http_url_patterns.begin(), m_config.scopes.http_url_patterns.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, url.normalized); });
}

void OriginPolicy::allow_path(const std::filesystem::path& path, bool is_folder) {
  const std::lock_guard lock(m_allowance_lock);
  (is_folder ? m_allowed_folders : m_allowed_files).insert(path.lexically_normal());
}

bool OriginPolicy::check_file(const std::filesystem::path& path) const {
  const std::filesystem::path normal = path.lexically_normal();
  const std::lock_guard lock(m_allowance_lock);
  // Both sides are compared after lexical normalisation only, so "a/./b" equals "a/b". A folder
  // admits only files whose parent is exactly that folder, not files deeper down.
  return m_allowed_files.count(normal) || m_allowed_folders.count(normal.parent_path());
}

ServedAsset OriginPolicy::serve_own_asset(std::string_view path, std::string body,
                                          const std::function<std::uint64_t()>& next_nonce) const {
  ServedAsset asset;
  asset.headers.emplace_back("Access-Control-Allow-Origin", std::string(own_asset_origin));
  // The suffix check is case-sensitive, so ".HTML" does not count.
  const bool html = path.size() >= 5 && path.substr(path.size() - 5) == ".html";
  // Unless a policy is configured, rewriting is enabled and the asset is HTML, the body goes out
  // unchanged and without a policy header.
  if (m_config.content_security_policy.empty() || !m_config.rewrite_own_policy || !html) {
    asset.body = std::move(body);
    return asset;
  }
  auto directives = parse_policy(m_config.content_security_policy);
  // Script placeholders are numbered before style ones, so next_nonce is called in that order.
  const auto script_nonces = fill_nonces(body, "__KOVRA_SCRIPT_NONCE__", next_nonce);
  const auto style_nonces = fill_nonces(body, "__KOVRA_STYLE_NONCE__", next_nonce);
  // No per-asset hashes are recorded: the asset table is empty.
  const auto add_nonces = [&](std::string_view name, const std::vector<std::uint64_t>& nonces) {
    if (nonces.empty()) return;
    auto it = std::find_if(directives.begin(), directives.end(), [&](const auto& d) { return d.first == name; });
    // A directive missing from the configured policy is appended at its end.
    if (it == directives.end()) it = directives.insert(directives.end(), {std::string(name), {}});
    if (!contains(it->second, "'self'")) it->second.push_back("'self'");
    for (std::uint64_t n : nonces) it->second.push_back("'nonce-" + std::to_string(n) + "'");
  };
  add_nonces("script-src", script_nonces);
  add_nonces("style-src", style_nonces);

  // Example: "default-src 'self'; img-src *" with one script nonce 7 becomes "default-src 'self';
  // img-src *; script-src 'self' 'nonce-7';".
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += ' ';
    policy += name;
    for (const std::string& source : sources) policy += ' ' + source;
    policy += ';';
  }
  asset.headers.emplace_back("Content-Security-Policy", policy);
  asset.body = std::move(body);
  return asset;
}

}  // namespace orvalia
