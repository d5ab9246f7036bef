/*
 * Finds the WebView2 client library in the documented lookup order, without the vendor's loader
 * library. find_runtime first reads two overrides, the user data folder and the browser folder,
 * each from an environment variable or else from policy keys. A browser folder override gives a
 * fixed-folder runtime. Otherwise the installed channels are scanned, stable first unless the
 * channel preference reverses the order, with machine-wide installations before the user's own.
 * All system access goes through RuntimeSources. environment_error_text turns creation HRESULTs
 * into readable text.
 */
#include "runtime_search.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace orvalia::windows {

namespace {

// EdgeUpdate's client ids of the channels, in the order they are tried.
constexpr std::array<std::string_view, 5> channel_ids = {
    "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // WebView2 Runtime (stable)
    "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // Beta
    "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // Dev
    "{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // Canary
    "{BE59E8FD-089A-411B-A3B0-051D9E417818}",  // Internal
};

// Older runtimes lack the entry point that the host calls.
constexpr std::array<std::uint32_t, 4> minimum_version = {86, 0, 616, 0};

// Machine-wide policy first, then the user's; with each, the most specific name of this program.
std::optional<RegistryValue> policy_value(const RuntimeSources& sources, const std::string& setting) {
  // The program's ids are value names under the setting's key. Roots form the outer loop, so a
  // machine policy for "*" still wins over a user policy naming this exact executable.
  const std::string key = "Software\\Policies\\Microsoft\\Edge\\WebView2\\" + setting;
  for (const RegistryRoot root : {RegistryRoot::local_machine, RegistryRoot::current_user}) {
    for (const std::string& id : sources.application_ids()) {
      if (auto value = sources.registry_value(root, key, id, false)) return value;
    }
  }
  return std::nullopt;
}

// A setting from its environment variable or, when that is not set, from the policy keys.
std::optional<RegistryValue> override_value(const RuntimeSources& sources, const std::string& variable,
                                            const std::string& setting) {
  // An empty variable counts as unset and falls through to the policy keys. The variable's text
  // becomes the string alternative of the RegistryValue.
  if (auto value = sources.variable(variable); value && !value->empty()) return RegistryValue{*value};
  return policy_value(sources, setting);
}

std::optional<std::string> override_text(const RuntimeSources& sources, const std::string& variable,
                                         const std::string& setting) {
  const auto value = override_value(sources, variable, setting);
  if (!value) return std::nullopt;
  const auto* text = std::get_if<std::string>(&*value);
  // A DWORD value or an empty string counts as no override.
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

bool prefers_reversed_channels(const RuntimeSources& sources) {
  const auto value =
      override_value(sources, "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "ReleaseChannelPreference");
  if (!value) return false;
  // Policy may store the preference as a DWORD or as text. Only 1 or "1" reverses the order; any
  // other value keeps stable first.
  if (const auto* number = std::get_if<std::uint32_t>(&*value)) return *number == 1;
  return std::get<std::string>(*value) == "1";
}

std::string joined(std::string folder, std::string_view name) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  folder += name;
  return folder;
}

std::string client_library_in(const std::string& version_folder, std::string_view architecture) {
  return joined(joined(joined(version_folder, "EBWebView"), architecture), "EmbeddedBrowserWebView.dll");
}

bool is_absolute(const std::string& path) {
  // Accepts drive paths such as C:\x, and paths starting with two backslashes. C:x or a single
  // leading backslash counts as relative.
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     path[2] == '\\';
  return drive || path.starts_with("\\\\");
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  // Lowercases ASCII only, so the match does not depend on the locale.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

RuntimeSearchResult fixed_folder_runtime(const RuntimeSources& sources, std::string folder,
                                         std::string_view architecture) {
  // A relative override is resolved against the executable's folder, not the current directory.
  if (!is_absolute(folder)) folder = joined(sources.executable_folder(), folder);
  // The Edge browser itself may not serve as a runtime.
  if (contains_ignoring_case(folder, "\\Edge\\Application\\")) return {std::nullopt, runtime_error::not_supported};
  std::string library = client_library_in(folder, architecture);
  // Each failure leaves runtime empty and carries the HRESULT for the caller to report.
  if (!sources.file_exists(library)) return {std::nullopt, runtime_error::file_not_found};
  return {RuntimeLocation{RuntimeKind::fixed_folder, std::move(library), std::nullopt}, 0};
}

// The version folder an installed channel records: its last component is the version.
std::optional<std::string> installed_client_library(const RuntimeSources& sources, RegistryRoot root,
                                                    std::string_view channel, std::string_view architecture) {
  const std::string key = "Software\\Microsoft\\EdgeUpdate\\ClientState\\" + std::string(channel);
  const auto value = sources.registry_value(root, key, "EBWebView", true);
  const auto* folder = value ? std::get_if<std::string>(&*value) : nullptr;
  if (!folder || folder->empty()) return std::nullopt;
  std::string version_folder = *folder;
  while (!version_folder.empty() && version_folder.back() == '\\') version_folder.pop_back();
  // With no backslash in the text, rfind gives npos, and npos + 1 wraps to 0, so the whole text is
  // parsed.
  const auto version = parse_runtime_version(std::string_view(version_folder).substr(version_folder.rfind('\\') + 1));
  if (!version || std::lexicographical_compare(version->begin(), version->end(), minimum_version.begin(),
                                               minimum_version.end())) {
    return std::nullopt;
  }
  std::string library = client_library_in(version_folder, architecture);
  if (!sources.file_exists(library)) return std::nullopt;
  return library;
}

}  // namespace

std::string_view process_architecture() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__x86_64__) || defined(_M_X64)
  return "x64";
#else
  return "x86";
#endif
}

std::optional<std::vector<std::uint32_t>> parse_runtime_version(std::string_view text) {
  std::vector<std::uint32_t> parts;
  while (true) {
    // find gives npos when no dot remains, so end becomes the text's length.
    const std::size_t end = std::min(text.find('.'), text.size());
    const std::string_view digits = text.substr(0, end);
    // At most nine digits keeps each part below 10^9, inside uint32 range. Empty parts are
    // rejected, such as the one in "1..2.3" or after a trailing dot.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    std::uint32_t part = 0;
    for (const char c : digits) part = part * 10 + static_cast<std::uint32_t>(c - '0');
    parts.push_back(part);
    if (end == text.size()) break;
    text.remove_prefix(end + 1);
  }
  // Exactly four parts are required: both "120.0.2210" and "1.2.3.4.5" fail.
  if (parts.size() != 4) return std::nullopt;
  return parts;
}

RuntimeSearchResult find_runtime(const RuntimeSources& sources, std::string_view architecture) {
  // Read before the location search; it is attached only when a runtime is found.
  const auto user_data_folder = override_text(sources, "WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder");
  RuntimeSearchResult result;
  if (const auto folder = override_text(sources, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "BrowserExecutableFolder")) {
    result = fixed_folder_runtime(sources, *folder, architecture);
  } else {
    std::vector<std::string_view> channels(channel_ids.begin(), channel_ids.end());
    if (prefers_reversed_channels(sources)) std::reverse(channels.begin(), channels.end());
    // This stays the error when no channel gives a library.
    result.error = runtime_error::file_not_found;
    for (const std::string_view channel : channels) {
      // Machine-wide installations first, then the user's own.
      for (const RegistryRoot root : {RegistryRoot::local_machine, RegistryRoot::current_user}) {
        if (auto library = installed_client_library(sources, root, channel, architecture)) {
          result = {RuntimeLocation{RuntimeKind::installed, std::move(*library), std::nullopt}, 0};
          break;
        }
      }
      // The inner break leaves only the loop over roots; this break ends the loop over channels.
      if (result.runtime) break;
    }
  }
  if (result.runtime) result.runtime->user_data_folder = user_data_folder;
  return result;
}

std::string environment_error_text(std::uint32_t hresult) {
  struct Meaning {
    std::uint32_t code;
    const char* text;
  };
  // The meanings the runtime documents for the creation of an environment.
  static constexpr Meaning meanings[] = {
      {runtime_error::file_not_found, "no WebView2 runtime is installed"},
      {runtime_error::not_supported, "the runtime folder is an Edge browser installation"},
      {0x800401F0, "COM is not initialized on the calling thread"},
      {0x80010106, "the calling thread is not in a single-threaded apartment"},
      {0x8007139F, "a running web view uses the same profile folder with other options"},
      {0x80070070, "too many older runtime versions are still in use"},
      {0x8007064E, "the runtime was uninstalled"},
      {0x80070050, "a file is in the place of the profile folder"},
      {0x80070005, "the profile folder cannot be created"},
      {0x80004005, "the runtime failed to start"},
  };
  // A code not in the table still gets its hex value, e.g. 0x12345678 gives "...: error (HRESULT
  // 0x12345678)".
  const auto* meaning = std::find_if(std::begin(meanings), std::end(meanings),
                                     [&](const Meaning& m) { return m.code == hresult; });
  std::string text = "cannot create the WebView2 environment: ";
  text += meaning != std::end(meanings) ? meaning->text : "error";
  return text + " (" + hresult_text(hresult) + ")";
}

std::string hresult_text(std::uint32_t hresult) {
  char code[24];
  // "HRESULT 0x" plus eight hex digits is 18 characters, 19 with the terminator, which fits the
  // 24-byte buffer.
  std::snprintf(code, sizeof code, "HRESULT 0x%08X", static_cast<unsigned>(hresult));
  return code;
}

}  // namespace orvalia::windows
