#include "program_starter.hpp"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdint>

#include "com.hpp"
#include "command_line.hpp"
#include "system_error.hpp"
#include "wide_text.hpp"
#include "windows_system.hpp"

namespace orvalia::windows_port {

namespace {

// A handle closed when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return m_handle; }
  HANDLE* put() {
    reset();
    return &m_handle;
  }
  void reset() {
    if (m_handle) CloseHandle(std::exchange(m_handle, nullptr));
  }

 private:
  HANDLE m_handle = nullptr;
};

// The shell's "open" verb with a shown window. Its result above 32 means started; otherwise the
// thread's last error tells why. Some failures leave that error unset while the result, one of
// the shell's small codes, has the same number as the system error (2 file not found, 3 path
// not found, 5 access denied, 8 out of memory, 11 bad format): that number is taken then.
SystemErrorCode shell_execute_open(const std::wstring& file, const std::wstring* parameters) {
  // The shell may hand the verb to COM-based handlers, which need an apartment on this thread.
  const ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SetLastError(ERROR_SUCCESS);
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecuteW(nullptr, L"open", file.c_str(), parameters ? parameters->c_str() : nullptr, nullptr, SW_SHOW));
  if (result > 32) return error_code::success;
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : static_cast<SystemErrorCode>(result);
}

// Reads a pipe to its end.
std::string read_all(HANDLE pipe) {
  std::string output;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
  return output;
}

// The command line that starts the program with each argument intact, or nothing when a text is
// not UTF-8.
std::optional<std::wstring> command_line_of(const std::string& program, const std::vector<std::string>& arguments) {
  const std::optional<std::wstring> wide_program = to_wide(program);
  if (!wide_program) return std::nullopt;
  std::vector<std::wstring> wide_arguments;
  for (const auto& argument : arguments) {
    std::optional<std::wstring> wide = to_wide(argument);
    if (!wide) return std::nullopt;
    wide_arguments.push_back(std::move(*wide));
  }
  return command_line(*wide_program, wide_arguments);
}

}  // namespace

SystemErrorCode WindowsProgramStarter::shell_open(const std::string& program, const std::string& parameters) {
  const std::optional<std::wstring> file = to_wide(program);
  const std::optional<std::wstring> words = to_wide(parameters);
  if (!file || !words) return ERROR_NO_UNICODE_TRANSLATION;
  return shell_execute_open(*file, words->empty() ? nullptr : &*words);
}

// The child inherits exactly two handles, the null device as its input and error and the pipe's
// writing end as its output, named in its start-up attributes: other threads may be starting
// programs at the same time, and none of them may receive the pipe (its reader would then wait for
// that other program to end). No console window is shown.
SystemErrorCode WindowsProgramStarter::run_and_wait(const std::string& program,
                                                    const std::vector<std::string>& arguments, int& exit_code,
                                                    std::string& output) {
  std::optional<std::wstring> line = command_line_of(program, arguments);
  if (!line) return ERROR_NO_UNICODE_TRANSLATION;

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle read_end, write_end;
  if (!CreatePipe(read_end.put(), write_end.put(), &inheritable, 0)) return GetLastError();
  if (!SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) return GetLastError();
  Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_device.get()) return GetLastError();

  HANDLE inherited[] = {null_device.get(), write_end.get()};
  SIZE_T attributes_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
  std::vector<std::uint8_t> attributes_memory(attributes_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_memory.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributes_size)) return GetLastError();
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                sizeof inherited, nullptr, nullptr);
  const DWORD list_error = listed ? ERROR_SUCCESS : GetLastError();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_device.get();
  startup.StartupInfo.hStdOutput = write_end.get();
  startup.StartupInfo.hStdError = null_device.get();
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  const bool started = listed && CreateProcessW(nullptr, line->data(), nullptr, nullptr, TRUE,
                                                CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                                &startup.StartupInfo, &process);
  const DWORD start_error = started ? ERROR_SUCCESS : (listed ? GetLastError() : list_error);
  DeleteProcThreadAttributeList(attributes);
  if (!started) return start_error;

  const Handle process_handle(process.hProcess);
  const Handle thread_handle(process.hThread);
  write_end.reset();  // the child holds the only writing end now: reading ends when it exits
  output = read_all(read_end.get());
  WaitForSingleObject(process_handle.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process_handle.get(), &code)) return GetLastError();
  exit_code = static_cast<int>(code);
  return error_code::success;
}

SystemErrorCode WindowsProgramStarter::move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The temporary folder may lie on another volume than the package: copying is allowed then.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    return GetLastError();
  }
  return error_code::success;
}

Status WindowsProgramStarter::open_address(const std::string& address) {
  const WindowsSystem system;
  const std::optional<std::wstring> wide = to_wide(address);
  if (!wide) return Error{system_error_text(system, ERROR_NO_UNICODE_TRANSLATION)};
  const SystemErrorCode code = shell_execute_open(*wide, nullptr);
  if (code != error_code::success) return Error{system_error_text(system, code)};
  return Status::success();
}

// CreateProcessW looks a name without a folder up in the program's folder, the current folder,
// the system folders and PATH, and adds ".exe". The program inherits no handle and is not waited
// for.
Status WindowsProgramStarter::start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  const WindowsSystem system;
  std::optional<std::wstring> line = command_line_of(program, arguments);
  if (!line) return Error{system_error_text(system, ERROR_NO_UNICODE_TRANSLATION)};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return Error{system_error_text(system, GetLastError())};
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return Status::success();
}

}  // namespace orvalia::windows_port
