/*
 * Turns launch at login on or off, or reports it, through two registry keys. The Run key holds the
 * command line under the app name, and the startup approval key holds a binary value that can mark
 * that entry as off. set writes or deletes the Run value and then marks it approved. status is
 * true only when a string Run value exists and the approval data does not mark it off. Both first
 * resolve the executable path into LaunchSettings.
 */
#include "launch_at_login.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "../system_error.hpp"
#include "../utf16.hpp"

namespace orvalia {

namespace {

// The first buffer size, in bytes, for reading a value; a larger value takes another query.
constexpr std::uint32_t first_query_size = 2048;

struct LaunchSettings {
  std::u16string app_name;
  std::u16string app_path;
  std::vector<std::u16string> arguments;

  // The path in double quotes, then a space and the arguments separated by spaces; with no
  // arguments the line ends with that space.
  std::u16string command_line() const {
    // Example: with no arguments, the line is the quoted path followed by one space.
    std::u16string line = u"\"" + app_path + u"\" ";
    for (std::size_t i = 0; i < arguments.size(); ++i) line += (i ? u" " : u"") + arguments[i];
    return line;
  }
};

struct RegistryValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

// Reads a value, growing the buffer to the size asked for while the data does not fit.
std::optional<RegistryValue> read_value(RegistryKey& key, const std::u16string& name) {
  RegistryValue value;
  value.data.resize(first_query_size);
  for (;;) {
    std::uint32_t size = static_cast<std::uint32_t>(value.data.size());
    const SystemErrorCode code = key.query_value(name, value.type, value.data, size);
    // The buffer grows only when the call reports more data and asks for more than the buffer
    // holds; more data with no larger size counts as a failure.
    if (code == error_code::more_data && size > value.data.size()) {
      value.data.resize(size);
      continue;
    }
    if (code != error_code::success) return std::nullopt;
    // Shrinks the buffer to the size reported, never growing it.
    value.data.resize(std::min<std::size_t>(size, value.data.size()));
    return value;
  }
}

// Any other type, a number of 12 or more included, counts as no value.
bool is_string_type(std::uint32_t type) {
  return type == registry_type::string || type == registry_type::expand_string ||
         type == registry_type::multi_string;
}

Result<LaunchSettings> launch_settings(const System& system) {
  std::optional<std::string> path;
  // The path is used as reported, without resolving it further.
  const SystemErrorCode code = system.executable_path(ExecutablePathForm::as_reported, path);
  if (code != error_code::success) return Error{system_error_text(system, code)};
  std::optional<std::u16string> path_units = path ? utf8_to_utf16(*path) : std::nullopt;
  // A missing path, or one that does not convert to UTF-16, fails with this fixed text.
  if (!path_units) return Error{"No se pudo resolver la ruta del ejecutable"};
  // The Run value is named by a fixed app name, and the line carries no arguments.
  return LaunchSettings{u"OrvaliaDesktop", std::move(*path_units), {}};
}

}  // namespace

bool startup_approval_approves(const std::optional<std::span<const std::uint8_t>>& data) {
  // No data, or fewer than 8 bytes, counts as approved; otherwise the last 8 bytes must all be
  // zero.
  if (!data || data->size() < 8) return true;
  const auto last = data->last(8);
  return std::all_of(last.begin(), last.end(), [](std::uint8_t b) { return b == 0; });
}

LaunchAtLogin::LaunchAtLogin(const System& system, Registry& registry) : m_system(system), m_registry(registry) {}

Status LaunchAtLogin::set(bool enabled) {
  auto settings = launch_settings(m_system);
  if (!settings) return settings.error();
  const auto checked = [this](SystemErrorCode code) -> Status {
    if (code == error_code::success) return Status::success();
    return Error{system_error_text(m_system, code)};
  };

  {
    std::unique_ptr<RegistryKey> run;
    if (Status s = checked(m_registry.open_key(run_key_path, RegistryAccess::set_value, run)); !s) return s;
    // Disabling deletes only the Run value and leaves the approval value as it is.
    if (!enabled) return checked(run->delete_value(settings->app_name));
    // Written as UTF-16LE with a terminating NUL, as a plain string value.
    const std::vector<std::uint8_t> line = utf16le_bytes(settings->command_line(), Terminator::nul);
    if (Status s = checked(run->set_value(settings->app_name, registry_type::string, line)); !s) return s;
  }  // the Run key closes here

  std::unique_ptr<RegistryKey> approved;
  // An approval key that cannot be opened is not an error, because the Run value has already been
  // written.
  if (m_registry.open_key(startup_approved_key_path, RegistryAccess::set_value, approved) != error_code::success) {
    return Status::success();
  }
  return checked(approved->set_value(settings->app_name, registry_type::binary, startup_approval_approving_data));
}

Result<bool> LaunchAtLogin::status() {
  auto settings = launch_settings(m_system);
  if (!settings) return settings.error();

  bool present = false;
  {
    std::unique_ptr<RegistryKey> run;
    // Unlike the approval key, a Run key that cannot be opened is an error.
    if (SystemErrorCode code = m_registry.open_key(run_key_path, RegistryAccess::read, run); code != error_code::success) {
      return Error{system_error_text(m_system, code)};
    }
    const std::optional<RegistryValue> value = read_value(*run, settings->app_name);
    // A value of a non-string type counts as absent.
    present = value && is_string_type(value->type);
  }  // the Run key closes here

  std::optional<RegistryValue> approval;
  std::unique_ptr<RegistryKey> approved;
  // A missing approval key or value leaves approval_data empty, which counts as approved.
  if (m_registry.open_key(startup_approved_key_path, RegistryAccess::read, approved) == error_code::success) {
    approval = read_value(*approved, settings->app_name);
  }
  std::optional<std::span<const std::uint8_t>> approval_data;
  if (approval) approval_data = std::span<const std::uint8_t>(approval->data);
  return present && startup_approval_approves(approval_data);
}

}  // namespace orvalia
