#include "autostart_registry.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/launch_at_login.hpp"
#include "desktop_exec.hpp"
#include "utf16.hpp"

namespace orvalia::linux_port {

namespace {

constexpr const char* group = "Desktop Entry";
constexpr const char* approval_key = "X-Orvalia-Startup-Approved";
constexpr const char* desktop_enabled_key = "X-GNOME-Autostart-enabled";  // the desktop's own switch
constexpr std::int64_t filetime_of_unix_epoch = 116444736000000000;     // in 100 ns steps since 1601

enum class Slot { command, approval };

SystemErrorCode last_error() { return static_cast<SystemErrorCode>(errno); }

SystemErrorCode read_file(const std::filesystem::path& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  out.clear();
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const SystemErrorCode code = last_error();
      close(fd);
      return code;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return error_code::success;
}

// Written beside the entry and renamed over it, so that a reader sees the old or the new entry.
// The temporary file has a name of its own (two writers never share one) that the desktop does
// not take for an entry, and is made anew (never a file or link that was there).
SystemErrorCode write_file(const std::filesystem::path& path, const std::string& data) {
  std::string name = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = g_mkstemp_full(name.data(), O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  const std::filesystem::path temporary = name;
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const SystemErrorCode code = last_error();
      close(fd);
      unlink(temporary.c_str());
      return code;
    }
    written += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    const SystemErrorCode code = last_error();
    unlink(temporary.c_str());
    return code;
  }
  return error_code::success;
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xf];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> bytes_of_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = g_ascii_xdigit_value(hex[i]);
    const int low = g_ascii_xdigit_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}

// The command line as launch at login composes it, the program in double quotes and then a space
// and the arguments, as the arguments of an Exec line. Windows paths hold no '"', ours may: the
// program runs to the last '"' (the arguments written hold none).
std::vector<std::string> arguments_of_command_line(const std::string& line) {
  std::vector<std::string> arguments;
  std::size_t rest = 0;
  if (const std::size_t close = line.rfind('"'); line.starts_with('"') && close > 0) {
    arguments.push_back(line.substr(1, close - 1));
    rest = close + 1;
  }
  for (std::size_t start = rest; start < line.size();) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) arguments.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::string command_line_of_arguments(const std::vector<std::string>& arguments) {
  std::string line = "\"" + arguments.front() + "\" ";
  for (std::size_t i = 1; i < arguments.size(); ++i) line += (i > 1 ? " " : "") + arguments[i];
  return line;
}

// The bytes that Windows keeps for an entry switched off in its own settings: 03, three zero bytes
// and the time it was switched off.
std::vector<std::uint8_t> disapproval_at(std::int64_t unix_seconds) {
  std::vector<std::uint8_t> bytes = {3, 0, 0, 0};
  const auto filetime = static_cast<std::uint64_t>(filetime_of_unix_epoch + unix_seconds * 10000000);
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(filetime >> (8 * i)));
  return bytes;
}

// One desktop entry of the autostart folder, as the two values see it.
class AutostartEntry {
 public:
  explicit AutostartEntry(std::filesystem::path path) : m_path(std::move(path)), m_file(g_key_file_new()) {}
  ~AutostartEntry() { g_key_file_unref(m_file); }
  AutostartEntry(const AutostartEntry&) = delete;
  AutostartEntry& operator=(const AutostartEntry&) = delete;

  // A missing entry is an empty one; so is one that does not parse, which the next write replaces.
  SystemErrorCode load() {
    std::string text;
    const SystemErrorCode code = read_file(m_path, text);
    if (code == ENOENT) return error_code::success;
    if (code != error_code::success) return code;
    if (GStatBuf info; g_stat(m_path.c_str(), &info) == 0) m_modified = info.st_mtime;
    GKeyFile* parsed = g_key_file_new();
    if (g_key_file_load_from_data(parsed, text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr)) {
      g_key_file_unref(m_file);
      m_file = parsed;
    } else {
      g_key_file_unref(parsed);
    }
    return error_code::success;
  }

  // The Run value: the command line of the Exec line, unless the desktop hid the entry (it then
  // never starts) or the line does not parse.
  std::optional<std::string> command() const {
    if (boolean(G_KEY_FILE_DESKTOP_KEY_HIDDEN) == true) return std::nullopt;
    const std::optional<std::string> exec = string(G_KEY_FILE_DESKTOP_KEY_EXEC);
    const auto arguments = exec ? exec_arguments(*exec) : std::nullopt;
    if (!arguments || arguments->empty()) return std::nullopt;
    return command_line_of_arguments(*arguments);
  }

  // The StartupApproved value, as the bytes were written, unless the desktop's own switch says
  // otherwise: switched off there, the entry does not start, and switched on, it does.
  std::optional<std::vector<std::uint8_t>> approval() const {
    const std::optional<std::string> hex = string(approval_key);
    std::optional<std::vector<std::uint8_t>> bytes = hex ? bytes_of_hex(*hex) : std::nullopt;
    const std::optional<bool> enabled = boolean(desktop_enabled_key);
    if (!enabled || *enabled == approves(bytes)) return bytes;
    if (*enabled) return std::vector<std::uint8_t>(startup_approval_approving_data.begin(), startup_approval_approving_data.end());
    return disapproval_at(m_modified);
  }

  // A command line that names no program is refused.
  bool set_command(const std::optional<std::string>& line) {
    if (!line) {
      g_key_file_remove_key(m_file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
      return true;
    }
    const std::vector<std::string> arguments = arguments_of_command_line(*line);
    if (arguments.empty() || arguments.front().empty()) return false;
    g_key_file_set_string(m_file, group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec_line(arguments).c_str());
    g_key_file_set_boolean(m_file, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, FALSE);
    return true;
  }
  // Written with the desktop's switch, which then says the same.
  void set_approval(const std::optional<std::vector<std::uint8_t>>& bytes) {
    set_string(approval_key, bytes ? std::optional<std::string>(hex_of(*bytes)) : std::nullopt);
    g_key_file_set_boolean(m_file, group, desktop_enabled_key, approves(bytes));
  }

  // Writes the entry with its start-up state derived from the two values, or removes it when it
  // holds neither.
  SystemErrorCode save(const std::string& name) {
    const std::optional<std::string> line = command();
    const std::optional<std::vector<std::uint8_t>> approved = approval();
    if (!line && !approved) return unlink(m_path.c_str()) == 0 || errno == ENOENT ? error_code::success : last_error();

    g_key_file_set_string(m_file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    if (!string(G_KEY_FILE_DESKTOP_KEY_NAME)) g_key_file_set_string(m_file, group, G_KEY_FILE_DESKTOP_KEY_NAME, name.c_str());
    g_key_file_set_boolean(m_file, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, !line);
    g_key_file_set_boolean(m_file, group, desktop_enabled_key, approves(approved));

    gsize size = 0;
    gchar* data = g_key_file_to_data(m_file, &size, nullptr);
    const SystemErrorCode code = write_file(m_path, std::string(data, size));
    g_free(data);
    return code;
  }

 private:
  static bool approves(const std::optional<std::vector<std::uint8_t>>& bytes) {
    std::optional<std::span<const std::uint8_t>> view;
    if (bytes) view = std::span<const std::uint8_t>(*bytes);
    return startup_approval_approves(view);
  }
  std::optional<bool> boolean(const char* key) const {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(m_file, group, key, &error);
    if (error) {
      g_error_free(error);
      return std::nullopt;
    }
    return value != FALSE;
  }
  std::optional<std::string> string(const char* key) const {
    gchar* value = g_key_file_get_string(m_file, group, key, nullptr);
    if (!value) return std::nullopt;
    std::string out(value);
    g_free(value);
    return out;
  }
  void set_string(const char* key, const std::optional<std::string>& value) {
    if (value) g_key_file_set_string(m_file, group, key, value->c_str());
    else g_key_file_remove_key(m_file, group, key, nullptr);
  }

  std::filesystem::path m_path;
  GKeyFile* m_file;
  std::int64_t m_modified = 0;  // when the entry was last written, in seconds since 1970
};

class AutostartKey final : public RegistryKey {
 public:
  AutostartKey(std::filesystem::path folder, Slot slot) : m_folder(std::move(folder)), m_slot(slot) {}

  SystemErrorCode set_value(const std::u16string& name, std::uint32_t type,
                            std::span<const std::uint8_t> data) override {
    const std::optional<std::string> entry_name = file_name(name);
    if (!entry_name) return EINVAL;
    AutostartEntry entry(m_folder / (*entry_name + ".desktop"));
    if (SystemErrorCode code = entry.load(); code != error_code::success) return code;
    if (m_slot == Slot::command) {
      if (type != registry_type::string && type != registry_type::expand_string) return EINVAL;
      std::optional<std::u16string> units = utf16_from_le_bytes(data);
      if (!units) return EINVAL;
      if (!units->empty() && units->back() == u'\0') units->pop_back();
      const std::optional<std::string> line = utf16_to_utf8(*units);
      if (!line || line->find('\0') != std::string::npos || !entry.set_command(line)) return EINVAL;
    } else {
      if (type != registry_type::binary) return EINVAL;
      entry.set_approval(std::vector<std::uint8_t>(data.begin(), data.end()));
    }
    return entry.save(*entry_name);
  }

  SystemErrorCode query_value(const std::u16string& name, std::uint32_t& type, std::span<std::uint8_t> buffer,
                              std::uint32_t& size) override {
    const std::optional<std::string> entry_name = file_name(name);
    if (!entry_name) return ENOENT;
    AutostartEntry entry(m_folder / (*entry_name + ".desktop"));
    if (SystemErrorCode code = entry.load(); code != error_code::success) return code;
    std::vector<std::uint8_t> data;
    if (m_slot == Slot::command) {
      const std::optional<std::string> line = entry.command();
      const std::optional<std::u16string> units = line ? utf8_to_utf16(*line) : std::nullopt;
      if (!units) return ENOENT;
      type = registry_type::string;
      data = utf16le_bytes(*units, Terminator::nul);
    } else {
      std::optional<std::vector<std::uint8_t>> approval = entry.approval();
      if (!approval) return ENOENT;
      type = registry_type::binary;
      data = std::move(*approval);
    }
    size = static_cast<std::uint32_t>(data.size());
    if (buffer.size() < data.size()) return error_code::more_data;
    std::copy(data.begin(), data.end(), buffer.begin());
    return error_code::success;
  }

  SystemErrorCode delete_value(const std::u16string& name) override {
    const std::optional<std::string> entry_name = file_name(name);
    if (!entry_name) return ENOENT;
    AutostartEntry entry(m_folder / (*entry_name + ".desktop"));
    if (SystemErrorCode code = entry.load(); code != error_code::success) return code;
    if (m_slot == Slot::command) {
      if (!entry.command()) return ENOENT;
      entry.set_command(std::nullopt);
    } else {
      if (!entry.approval()) return ENOENT;
      entry.set_approval(std::nullopt);
    }
    return entry.save(*entry_name);
  }

 private:
  // A value name that can name a file of the folder.
  static std::optional<std::string> file_name(const std::u16string& name) {
    std::optional<std::string> utf8 = utf16_to_utf8(name);
    if (!utf8 || utf8->empty() || *utf8 == "." || *utf8 == ".." ||
        utf8->find_first_of(std::string("/\0", 2)) != std::string::npos) {
      return std::nullopt;
    }
    return utf8;
  }

  std::filesystem::path m_folder;
  Slot m_slot;
};

}  // namespace

AutostartRegistry::AutostartRegistry() {
  if (const char* config_home = std::getenv("XDG_CONFIG_HOME"); config_home && *config_home == '/') {
    m_folder = std::filesystem::path(config_home) / "autostart";
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    m_folder = std::filesystem::path(home) / ".config" / "autostart";
  }
}

SystemErrorCode AutostartRegistry::open_key(const std::u16string& path, RegistryAccess access,
                                            std::unique_ptr<RegistryKey>& key) {
  Slot slot;
  if (path == run_key_path) slot = Slot::command;
  else if (path == startup_approved_key_path) slot = Slot::approval;
  else return ENOENT;
  if (!m_folder) return ENOENT;
  if (access == RegistryAccess::set_value && g_mkdir_with_parents(m_folder->c_str(), 0700) != 0) return last_error();
  key = std::make_unique<AutostartKey>(*m_folder, slot);
  return error_code::success;
}

}  // namespace orvalia::linux_port
