#include "linux_system.hpp"

#include <glib.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

}  // namespace orvalia::linux_port
