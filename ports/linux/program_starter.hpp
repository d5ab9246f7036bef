#pragma once
// Starting other programs on Linux: the installer launch and the desktop's default handlers.
#include "platform.hpp"

namespace orvalia::linux_port {

class LinuxProgramStarter final : public ProgramStarter {
 public:
  SystemErrorCode shell_open(const std::string& program, const std::string& parameters) override;
  SystemErrorCode run_and_wait(const std::string& program, const std::vector<std::string>& arguments, int& exit_code,
                               std::string& output) override;
  SystemErrorCode move_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status open_address(const std::string& address) override;
  Status start_detached(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace orvalia::linux_port
