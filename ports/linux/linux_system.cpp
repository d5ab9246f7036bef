#include "linux_system.hpp"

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

}  // namespace orvalia::linux_port
