#pragma once
// Where the WebView2 runtime is: the rules by which a host finds the runtime's client library
// without the vendor's loader library. The documented overrides first (environment variables,
// then the policy keys of the registry), then a runtime folder given by them, else the installed
// (Evergreen) runtimes that EdgeUpdate records, channel by channel. Plain C++ over an interface
// to the system, so that the rules are tested on every platform; Windows paths are UTF-8 text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvalia::windows {

enum class RegistryRoot { local_machine, current_user };

// A registry value as the search reads it: text (REG_SZ, REG_EXPAND_SZ taken as it is) or a DWORD.
using RegistryValue = std::variant<std::string, std::uint32_t>;

// What the search reads of the system.
class RuntimeSources {
 public:
  virtual ~RuntimeSources() = default;
  virtual std::optional<std::string> variable(const std::string& name) const = 0;
  // view_32: the 32-bit registry view (WOW6432Node on 64-bit Windows), as EdgeUpdate writes it.
  virtual std::optional<RegistryValue> registry_value(RegistryRoot root, const std::string& key,
                                                      const std::string& name, bool view_32) const = 0;
  virtual bool file_exists(const std::string& path) const = 0;
  // The folder of the running executable, without a trailing backslash.
  virtual std::string executable_folder() const = 0;
  // The names a policy value may carry for this program, most specific first: the process's
  // application user model id when it has one, the executable's file name, then "*".
  virtual std::vector<std::string> application_ids() const = 0;
};

enum class RuntimeKind {
  installed = 0,     // an Evergreen runtime that EdgeUpdate keeps
  fixed_folder = 1,  // a runtime in a folder named by an override
};

struct RuntimeLocation {
  RuntimeKind kind = RuntimeKind::installed;
  std::string client_library;  // ...\EBWebView\<arch>\EmbeddedBrowserWebView.dll
  // The profile folder an override puts in place of the host's own, if any.
  std::optional<std::string> user_data_folder;
};

struct RuntimeSearchResult {
  std::optional<RuntimeLocation> runtime;
  std::uint32_t error = 0;  // an HRESULT when runtime is empty
};

// The client library's subfolder for the calling process's architecture: "x64", "x86" or "arm64".
std::string_view process_architecture();

RuntimeSearchResult find_runtime(const RuntimeSources& sources, std::string_view architecture);

// A four-part runtime version ("120.0.2210.91"); nothing for any other text.
std::optional<std::vector<std::uint32_t>> parse_runtime_version(std::string_view text);

// The failure text of an environment that could not be created, with the meaning the runtime
// documents for its error code.
std::string environment_error_text(std::uint32_t hresult);
// "HRESULT 0x80070002"
std::string hresult_text(std::uint32_t hresult);

namespace runtime_error {
inline constexpr std::uint32_t file_not_found = 0x80070002;  // no runtime found
inline constexpr std::uint32_t not_supported = 0x80070032;   // the folder is the Edge browser's
}  // namespace runtime_error

}  // namespace orvalia::windows
