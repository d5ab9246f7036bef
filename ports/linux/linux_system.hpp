#pragma once
// Operating-system services of the Linux port.
#include "platform.hpp"

namespace orvalia::linux_port {

class LinuxSystem final : public System {
 public:
  Status fill_random(std::span<std::uint8_t> out) override;
  std::optional<std::filesystem::path> local_app_data() const override;
  [[noreturn]] void exit_process(int status) override;
};

}  // namespace orvalia::linux_port
