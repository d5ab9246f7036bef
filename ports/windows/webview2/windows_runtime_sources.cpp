/*
 * Answers the runtime search's questions from the running system: environment variables, registry
 * values, whether a file exists, the executable's folder and the ids the application may be known
 * by. Each query turns a failure into an absent value, false or an empty string instead of an
 * error.
 */
#include "windows_runtime_sources.hpp"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>
// clang-format on

#include "wide_text.hpp"
#include "windows_system.hpp"

namespace orvalia::windows {

using windows_port::from_wide;
using windows_port::to_wide;

std::optional<std::string> WindowsRuntimeSources::variable(const std::string& name) const {
  return windows_port::WindowsSystem().environment_variable(name);
}

std::optional<RegistryValue> WindowsRuntimeSources::registry_value(RegistryRoot root, const std::string& key,
                                                                   const std::string& name, bool view_32) const {
  const auto wide_key = to_wide(key);
  const auto wide_name = to_wide(name);
  if (!wide_key || !wide_name) return std::nullopt;
  HKEY opened = nullptr;
  // view_32 reads the 32-bit registry view. Otherwise the default view is used.
  const REGSAM view = view_32 ? KEY_WOW64_32KEY : 0;
  if (RegOpenKeyExW(root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                    wide_key->c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Paths are used as recorded: expandable strings are not expanded.
  constexpr DWORD accepted = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_DWORD | RRF_NOEXPAND;
  std::optional<RegistryValue> result;
  DWORD type = 0;
  DWORD size = 0;
  // The first call passes no buffer, so it only reports the value's type and its size in bytes.
  if (RegGetValueW(opened, nullptr, wide_name->c_str(), accepted, &type, nullptr, &size) == ERROR_SUCCESS) {
    if (type == REG_DWORD) {
      DWORD number = 0;
      size = sizeof number;
      if (RegGetValueW(opened, nullptr, wide_name->c_str(), accepted, &type, &number, &size) == ERROR_SUCCESS) {
        result = RegistryValue{static_cast<std::uint32_t>(number)};
      }
    } else {
      // The buffer is one unit larger than the reported size and is trimmed at the first null
      // afterwards. Example: 10 bytes gives a buffer of 6 units, and a stored "abcd" with its
      // terminator ends up as four characters.
      std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
      size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
      if (RegGetValueW(opened, nullptr, wide_name->c_str(), accepted, &type, text.data(), &size) == ERROR_SUCCESS) {
        text.resize(wcsnlen(text.c_str(), text.size()));
        // A string that is not valid UTF-16 gives no value at all rather than a replaced one.
        if (auto utf8 = from_wide(text)) result = RegistryValue{std::move(*utf8)};
      }
    }
  }
  // Reached on every path after a successful open, so the key is always closed.
  RegCloseKey(opened);
  return result;
}

bool WindowsRuntimeSources::file_exists(const std::string& path) const {
  const auto wide = to_wide(path);
  if (!wide) return false;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  // A directory with that name counts as missing.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

std::optional<std::string> executable_path() {
  std::optional<std::string> path;
  if (windows_port::WindowsSystem().executable_path(ExecutablePathForm::as_reported, path) != error_code::success) {
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::string WindowsRuntimeSources::executable_folder() const {
  const std::string path = executable_path().value_or("");
  // Keeps everything before the last backslash: "C:\App\run.exe" gives "C:\App". A path without a
  // backslash, or an unreadable path, gives an empty string.
  return path.substr(0, path.find_last_of('\\') == std::string::npos ? 0 : path.find_last_of('\\'));
}

std::vector<std::string> WindowsRuntimeSources::application_ids() const {
  std::vector<std::string> ids;
  PWSTR model_id = nullptr;
  // An explicit id is added only when the process has one set.
  if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&model_id)) && model_id) {
    if (auto id = from_wide(model_id)) ids.push_back(std::move(*id));
  }
  CoTaskMemFree(model_id);
  // The executable's file name comes next: "C:\App\run.exe" adds "run.exe". Without a backslash,
  // npos + 1 wraps to 0 and the whole path is used.
  if (const auto path = executable_path()) ids.push_back(path->substr(path->find_last_of('\\') + 1));
  // The wildcard always ends the list, after the more specific ids.
  ids.emplace_back("*");
  return ids;
}

}  // namespace orvalia::windows
