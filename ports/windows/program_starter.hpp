#pragma once
// Starting other programs on Windows: the shell's "open" verb for installers and addresses, a
// program run to its end with its output captured (schtasks), a program left to run (a named
// opener of addresses), and moving the installer package.
#include "platform.hpp"

namespace orvalia::windows_port {

class WindowsProgramStarter final : public ProgramStarter {
 public:
  SystemErrorCode shell_open(const std::string& program, const std::string& parameters) override;
  SystemErrorCode run_and_wait(const std::string& program, const std::vector<std::string>& arguments, int& exit_code,
                               std::string& output) override;
  SystemErrorCode move_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status open_address(const std::string& address) override;
  Status start_detached(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace orvalia::windows_port
