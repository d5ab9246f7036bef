#include "linux_system.hpp"

#include <glib.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace orvalia::linux_port {

Status LinuxSystem::fill_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(n);
  }
  return Status::success();
}

// The XDG counterpart of the local application-data folder: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> LinuxSystem::local_app_data() const {
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/') {
    return std::filesystem::path(data_home);
  }
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

void LinuxSystem::exit_process(int status) { _exit(status); }

// The kernel's link to the running executable names it with every link already resolved, so both
// forms are the same path.
SystemErrorCode LinuxSystem::executable_path(ExecutablePathForm, std::optional<std::string>& path) const {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return static_cast<SystemErrorCode>(errno);
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  path.reset();
  if (g_utf8_validate(buffer.data(), static_cast<gssize>(buffer.size()), nullptr)) path = std::move(buffer);
  return error_code::success;
}

std::string LinuxSystem::error_message(SystemErrorCode code) const { return g_strerror(static_cast<int>(code)); }

std::filesystem::path LinuxSystem::temp_directory() const { return g_get_tmp_dir(); }

std::optional<std::string> LinuxSystem::environment_variable(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// The kernel keeps the arguments as given, NUL-separated; the first is the program.
std::vector<std::string> LinuxSystem::command_line_arguments() const {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    arguments.emplace_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

// Transparent huge pages where the system offers them on request (its "madvise" mode): a 100 MB
// package then takes about fifty page faults instead of some twenty-five thousand.
void LinuxSystem::advise_large_buffer(std::span<std::uint8_t> memory) const {
  constexpr std::uintptr_t huge_page = 2u << 20;
  if (memory.size() < huge_page) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(memory.data()) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(memory.data()) + memory.size()) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace orvalia::linux_port
