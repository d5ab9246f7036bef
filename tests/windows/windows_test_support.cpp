/*
 * Shared tools for the Windows port's tests. ScratchFolder makes a temporary folder with a unique
 * name that contains non-ASCII letters, and removes it with its content at the end of the scope.
 * helper_program and copy_of_helper find and copy the helper program beside the test executable.
 * run_with_output starts a program from a wide path and pipes its standard output back, and
 * wait_for_json_file polls for a file that another process is to write.
 */
#include "windows_test_support.hpp"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "utf16.hpp"
#include "windows_system.hpp"

namespace orvalia::windows_port::testing {

namespace {

// If the executable path cannot be read, this is an empty path, and helper_program then yields a
// bare file name.
std::filesystem::path own_folder() {
  std::optional<std::string> path;
  WindowsSystem().executable_path(ExecutablePathForm::as_reported, path);
  return path_from_utf8(path.value_or("")).parent_path();
}

}  // namespace

// The process id plus the tick count keep the folders of parallel and successive runs apart.
ScratchFolder::ScratchFolder() {
  const std::wstring name = L"orvalia tëst Ñandú " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount64());
  m_path = WindowsSystem().temp_directory() / name;
  std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path helper_program() { return own_folder() / "orvalia_windows_test_helper.exe"; }

std::filesystem::path copy_of_helper(const std::filesystem::path& destination) {
  std::filesystem::create_directories(destination.parent_path());
  std::filesystem::copy_file(helper_program(), destination, std::filesystem::copy_options::overwrite_existing);
  return destination;
}

// Empty when the path is not valid Unicode, for example when it contains a lone surrogate.
std::string utf8_of(const std::filesystem::path& path) { return path_to_utf8(path).value_or(""); }

std::optional<ProgramRun> run_with_output(const std::filesystem::path& program, std::wstring_view arguments) {
  // The program path is quoted so that spaces keep it one argument. The caller must quote its own
  // arguments.
  std::wstring line = L"\"" + program.native() + L"\" " + std::wstring(arguments);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::nullopt;
  // Only the write end is inherited by the child. The read end stays with this process.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // Closing this process's copy of the write end lets ReadFile report the end of output once the
  // child closes its copy.
  CloseHandle(write_end);
  std::optional<ProgramRun> run;
  if (started) {
    run.emplace();
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) run->output.append(buffer, n);
    DWORD code = 0;
    // A program that does not end within 30 seconds, or whose exit code cannot be read, is killed
    // and reported as nothing.
    if (WaitForSingleObject(process.hProcess, 30'000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code)) {
      TerminateProcess(process.hProcess, 1);
      run.reset();
    } else {
      run->exit_code = code;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(read_end);
  return run;
}

std::optional<nlohmann::json> wait_for_json_file(const std::filesystem::path& file, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      // Parses as soon as the file exists. With exceptions off, content that is not yet valid JSON
      // comes back as a discarded value rather than being waited for again.
      std::ifstream in(file, std::ios::binary);
      return nlohmann::json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), nullptr,
                                   false);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

}  // namespace orvalia::windows_port::testing
