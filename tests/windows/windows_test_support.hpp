#pragma once
// What the Windows port's tests share: folders of their own with non-ASCII names, the helper
// program beside the test program, and bounded waits.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvalia::windows_port::testing {

// A new folder under the system's temporary folder, named with spaces and letters outside ASCII,
// removed with its content at the end of the scope.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The helper program (test_helper.cpp), built beside the test program.
std::filesystem::path helper_program();
// A copy of the helper under another path, for tests that need the executable somewhere else.
std::filesystem::path copy_of_helper(const std::filesystem::path& destination);

std::string utf8_of(const std::filesystem::path& path);

struct ProgramRun {
  unsigned long exit_code = 0;
  std::string output;
};
// Runs a program with the given command-line arguments (already quoted) and its output captured,
// for paths that no UTF-8 text names; nothing when it cannot start or does not end in 30 seconds.
std::optional<ProgramRun> run_with_output(const std::filesystem::path& program, std::wstring_view arguments);

// The JSON in a file, once it exists; nothing when it does not appear within the time.
std::optional<nlohmann::json> wait_for_json_file(const std::filesystem::path& file, std::chrono::seconds limit);

}  // namespace orvalia::windows_port::testing
