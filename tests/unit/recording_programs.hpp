#pragma once
// A ProgramStarter that records what it is asked to start and answers as the test sets it.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform.hpp"

namespace orvalia::testing {

class RecordingProgramStarter final : public ProgramStarter {
 public:
  struct Run {
    std::string program;
    std::vector<std::string> arguments;
  };
  struct Outcome {
    SystemErrorCode start = error_code::success;  // not success: could not be started
    int exit_code = 0;
  };

  SystemErrorCode shell_open(const std::string& program, const std::string& parameters) override {
    const std::lock_guard lock(m_lock);
    opened.push_back({program, parameters});
    return open_result;
  }
  SystemErrorCode run_and_wait(const std::string& program, const std::vector<std::string>& arguments, int& exit_code,
                               std::string& output) override {
    const std::lock_guard lock(m_lock);
    runs.push_back({program, arguments});
    const Outcome outcome = outcomes.contains(arguments.at(0)) ? outcomes[arguments.at(0)] : Outcome{};
    exit_code = outcome.exit_code;
    output.clear();
    return outcome.start;
  }
  SystemErrorCode move_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const std::lock_guard lock(m_lock);
    moves.emplace_back(from, to);
    return move_result;
  }
  Status open_address(const std::string& address) override {
    const std::lock_guard lock(m_lock);
    addresses.push_back(address);
    return address_result;
  }
  Status start_detached(const std::string& program, const std::vector<std::string>& arguments) override {
    const std::lock_guard lock(m_lock);
    detached.push_back({program, arguments});
    return Status::success();
  }

  // Forgets what was recorded and answers with success again.
  void reset() {
    const std::lock_guard lock(m_lock);
    opened.clear();
    runs.clear();
    moves.clear();
    addresses.clear();
    detached.clear();
    address_result = Status::success();
    open_result = move_result = error_code::success;
    outcomes.clear();
  }

  std::vector<std::pair<std::string, std::string>> opened;  // program, parameters
  std::vector<Run> runs;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
  std::vector<std::string> addresses;
  std::vector<Run> detached;  // started without waiting

  SystemErrorCode open_result = error_code::success;
  SystemErrorCode move_result = error_code::success;
  Status address_result;  // what open_address answers
  std::map<std::string, Outcome> outcomes;  // by the first argument ("/QUERY", "/RUN")

 private:
  std::mutex m_lock;  // guards the records
};

}  // namespace orvalia::testing
