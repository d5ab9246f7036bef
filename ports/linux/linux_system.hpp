/*
 * The core's System interface as the Linux port provides it, with one override per service.
 */
#pragma once
// Operating-system services of the Linux port.
#include "platform.hpp"

namespace orvalia::linux_port {

class LinuxSystem final : public System {
 public:
  Status fill_random(std::span<std::uint8_t> out) override;
  std::optional<std::filesystem::path> local_app_data() const override;
  // exit_process ends the process through _exit, so no code after the call runs, atexit handlers
  // do not run and stdio buffers are not flushed.
  [[noreturn]] void exit_process(int status) override;
  SystemErrorCode executable_path(ExecutablePathForm form, std::optional<std::string>& path) const override;
  std::string error_message(SystemErrorCode code) const override;
  std::filesystem::path temp_directory() const override;
  std::optional<std::string> environment_variable(const std::string& name) const override;
  std::vector<std::string> command_line_arguments() const override;
  // A fixed pair, whatever machine the program actually runs on.
  UpdateTarget update_target() const override { return {"linux", "x86_64"}; }
  void advise_large_buffer(std::span<std::uint8_t> memory) const override;
};

}  // namespace orvalia::linux_port
