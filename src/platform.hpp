#pragma once
// What the core asks of the operating system and of the application shell. Each port implements
// these small interfaces in its own folder; the core never sees a toolkit or OS type.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "result.hpp"

namespace orvalia {

// ---- Tray ------------------------------------------------------------------------------------

struct TrayMenuEntry {
  enum class Kind { item, separator };
  Kind kind = Kind::item;
  std::string id;
  std::string title;
};

struct TrayDefinition {
  std::vector<TrayMenuEntry> menu;  // no image and no tooltip of its own
};

enum class TrayEventKind { menu_item_chosen, left_click, right_click, double_click };

struct TrayEvent {
  TrayEventKind kind = TrayEventKind::left_click;
  std::string item_id;  // for menu_item_chosen
};

// Lives as long as the icon is offered to the desktop. Main thread only.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Whether a tray host shows the icon now. Desktops without a tray show nothing, and a window
  // hidden there could never come back.
  virtual bool shown() const = 0;
};

// ---- Window ----------------------------------------------------------------------------------

enum class WindowEventKind {
  resized,
  moved,
  close_requested,
  destroyed,
  focused,
  blurred,
  scale_changed,
  file_drop_hover,
  file_drop,
  file_drop_cancelled,
  theme_changed,
};

enum class Theme { light, dark };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::resized;
  int x = 0, y = 0;                // moved: physical pixels
  int width = 0, height = 0;       // resized, scale_changed: physical pixels
  double scale_factor = 1.0;       // scale_changed
  std::vector<std::string> paths;  // file drops
  Theme theme = Theme::light;      // theme_changed

  // close_requested only: whoever vetoes keeps the window alive.
  void veto() { m_vetoed = true; }
  bool vetoed() const { return m_vetoed; }

 private:
  bool m_vetoed = false;
};

enum class MessageBoxKind { info, warning, error };

struct MessageBoxOptions {
  std::string title;
  std::string text;
  MessageBoxKind kind = MessageBoxKind::info;
  std::string first_button = "Yes";
  std::string second_button = "No";
};

// Positions and sizes in physical pixels: device pixels, as Windows counts them.
struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct MonitorInfo {
  std::optional<std::string> name;  // nothing when the system gives none
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

struct Monitors {
  std::vector<MonitorInfo> all;
  std::optional<std::size_t> primary;  // indexes into `all`
  std::optional<std::size_t> current;  // the monitor that holds the window
};

// What a window is now, as the window system reports it.
struct WindowFacts {
  PhysicalPosition inner_position;  // the client area's top-left corner on the screen
  PhysicalPosition outer_position;  // the frame's, the same for a frameless window
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  double scale_factor = 1.0;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool visible = false;
  std::string title;
  Theme theme = Theme::light;
};

// A native window hosting a web view. Every member is called on the main thread only. Requests
// are made, not awaited: the window system may apply them a moment later.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  // The URL of the document the web view shows now.
  virtual std::string url() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;  // restores when minimized, else nothing
  virtual Status minimize() = 0;    // iconifies; the window stays on the taskbar
  virtual Status focus() = 0;       // brings a visible window to the foreground
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  // Moves the window with the mouse button that is down now, as a drag of a title bar does.
  virtual Status start_dragging() = 0;
  // Asks the window to close exactly as its close button does: the observer hears close_requested
  // and the window closes only when nobody vetoes.
  virtual Status close() = 0;
  virtual WindowFacts facts() const = 0;
  virtual Monitors monitors() const = 0;
  // Runs the script in the top document; failures are the port's to swallow.
  virtual void evaluate_script(const std::string& script) = 0;
  // The same, then calls on_done once, on the main thread, when the page is done with the script:
  // it ran, failed, or went with its document or web process. A port that cannot tell reports at
  // once, as this default does; the bridge then sends every script on its own.
  virtual void evaluate_script_then(const std::string& script, std::function<void()> on_done) {
    evaluate_script(script);
    on_done();
  }
  // Shows a message box with two buttons, modal to this window. on_answer runs once on the main
  // thread: true for the first button, false for the second or when the box is dismissed.
  virtual void ask(const MessageBoxOptions& options, std::function<void(bool)> on_answer) = 0;
};

// The core's side of a window, called by the port on the main thread.
class WindowObserver {
 public:
  virtual void on_page_message(std::string_view text) = 0;
  virtual void on_window_event(WindowEvent& event) = 0;

 protected:
  ~WindowObserver() = default;
};

struct WebViewOptions {
  const WindowConfig* window = nullptr;
  std::string url;  // opened unchanged
  std::optional<std::filesystem::path> profile_dir;
  // Run at the creation of every document, in order, after the port's own layer script.
  std::vector<std::string> document_scripts;
  std::span<const std::uint8_t> icon_rgba;  // 32 x 32, RGBA, rows from the top
};

// ---- System error codes ----------------------------------------------------------------------
// The services of the native commands are shaped like the Windows facilities they stand for, so
// that records, steps and every failure text stay in the core. They fail with numeric codes in
// Windows' numbering where the core tells codes apart; a port maps its own failures onto those.

using SystemErrorCode = std::uint32_t;

namespace error_code {
inline constexpr SystemErrorCode success = 0;
inline constexpr SystemErrorCode file_not_found = 2;  // ENOENT has the same number on POSIX systems
inline constexpr SystemErrorCode more_data = 234;
inline constexpr SystemErrorCode not_found = 1168;
inline constexpr SystemErrorCode no_such_logon_session = 1312;
}  // namespace error_code

enum class ExecutablePathForm {
  as_reported,  // as the loader reports the process's own module
  canonical,    // every link resolved
};

// ---- Shell and system ------------------------------------------------------------------------

class Shell {
 public:
  virtual ~Shell() = default;

  // Makes the event loop; fails when there is no display to show windows on.
  virtual Status start_event_loop() = 0;
  virtual Result<std::unique_ptr<TrayIcon>> create_tray(
      const TrayDefinition& definition, std::span<const std::uint8_t> icon_rgba,
      std::function<void(const TrayEvent&)> on_event) = 0;
  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WebViewOptions& options,
                                                              WindowObserver& observer) = 0;
  // Thread-safe: runs the task on the main thread, in posting order.
  virtual void post_to_main(std::function<void()> task) = 0;
  [[noreturn]] virtual void run_event_loop() = 0;
};

struct UpdateTarget {
  std::string target;
  std::string arch;
};

class System {
 public:
  virtual ~System() = default;

  // Thread-safe: fills the buffer from the operating system's cryptographic source.
  virtual Status fill_random(std::span<std::uint8_t> out) = 0;
  // The user's local application-data folder, or nothing when it cannot be determined.
  virtual std::optional<std::filesystem::path> local_app_data() const = 0;
  // Ends the process at once, with nothing closed first.
  [[noreturn]] virtual void exit_process(int status) = 0;

  // Thread-safe. The full path of the running executable in UTF-8, or nothing when the system's
  // path is not valid Unicode text.
  virtual SystemErrorCode executable_path(ExecutablePathForm form, std::optional<std::string>& path) const = 0;
  // Thread-safe. The system's message for one of its error codes, without a trailing line break.
  virtual std::string error_message(SystemErrorCode code) const = 0;

  // Thread-safe. The system's folder for temporary files.
  virtual std::filesystem::path temp_directory() const = 0;
  // Thread-safe. An environment variable's value in UTF-8, or nothing when it is not set.
  virtual std::optional<std::string> environment_variable(const std::string& name) const = 0;
  // Thread-safe. The arguments the process was started with, without the program path, in UTF-8.
  virtual std::vector<std::string> command_line_arguments() const = 0;
  // Thread-safe. What the update host is told this build runs on: target and architecture
  // ("windows", "x86_64"); the platform key joins them with "-".
  virtual UpdateTarget update_target() const = 0;
  // Thread-safe. A hint that the memory is about to be written once from start to end (a package
  // being downloaded): the system may back it with large pages, which takes far fewer page faults.
  // Nothing by default.
  virtual void advise_large_buffer(std::span<std::uint8_t> memory) const { (void)memory; }
};

// Starting other programs: the updater's installer launch and the system's default handler of an
// address. Every member is thread-safe and may block its caller (a worker thread).
class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Hands the program and its parameters (one text, passed on as it is, never parsed by a command
  // shell) to the system's shell with the verb "open" and a shown window. success when started,
  // else the system's error code.
  virtual SystemErrorCode shell_open(const std::string& program, const std::string& parameters) = 0;
  // Runs the program with the arguments, each passed as one argument, waits for it to end and
  // captures its standard output. A code other than success: it could not be started.
  virtual SystemErrorCode run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                                       int& exit_code, std::string& output) = 0;
  // Moves a file, replacing a file of the destination's name.
  virtual SystemErrorCode move_file(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Hands an address to the system's default handler for its kind (browser, mail client).
  virtual Status open_address(const std::string& address) = 0;
  // Starts the program, looked up on the search path, with the arguments, each passed as one
  // argument and never parsed by a command shell; does not wait for it. Fails with the system's
  // message.
  virtual Status start_detached(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// ---- Services of the native commands ---------------------------------------------------------

// A generic credential as the Windows Credential Manager holds it. Texts are UTF-16; the Windows
// port passes their NUL-terminated buffers on as they are (an empty target_alias is a lone NUL,
// never null). The record has no attributes.
struct CredentialRecord {
  std::uint32_t flags = 0;
  std::uint32_t type = 0;
  std::u16string target_name;
  std::u16string comment;
  std::uint64_t last_written = 0;  // set by the system
  std::vector<std::uint8_t> blob;
  std::uint32_t persist = 0;
  std::u16string target_alias;
  std::u16string user_name;
};

// The user's credential store. Codes: success, not_found (no such entry), no_such_logon_session
// (the store cannot be reached) or any other Windows error code. Called on the main thread.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Creates or replaces the entry of the record's target name and type (flags 0).
  virtual SystemErrorCode write(const CredentialRecord& record) = 0;
  virtual SystemErrorCode read(const std::u16string& target_name, std::uint32_t type, CredentialRecord& out) = 0;
  virtual SystemErrorCode remove(const std::u16string& target_name, std::uint32_t type) = 0;
};

enum class RegistryAccess { read, set_value };

namespace registry_type {
inline constexpr std::uint32_t string = 1;           // REG_SZ
inline constexpr std::uint32_t expand_string = 2;    // REG_EXPAND_SZ
inline constexpr std::uint32_t binary = 3;           // REG_BINARY
inline constexpr std::uint32_t dword = 4;            // REG_DWORD
inline constexpr std::uint32_t multi_string = 7;     // REG_MULTI_SZ
}  // namespace registry_type

// An open key of the user's registry; destroying it closes it. Codes are the system's own (its
// message table gives their texts), with more_data and file_not_found as in Windows.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Creates or replaces the value.
  virtual SystemErrorCode set_value(const std::u16string& name, std::uint32_t type,
                                    std::span<const std::uint8_t> data) = 0;
  // Fills type and size, and copies the data when it fits in the buffer; when it does not, the
  // answer is more_data and size is the size needed.
  virtual SystemErrorCode query_value(const std::u16string& name, std::uint32_t& type,
                                      std::span<std::uint8_t> buffer, std::uint32_t& size) = 0;
  virtual SystemErrorCode delete_value(const std::u16string& name) = 0;
};

// The registry of the current user (HKEY_CURRENT_USER). Called on the main thread.
class Registry {
 public:
  virtual ~Registry() = default;
  // Opens an existing key by its path, backslash-separated.
  virtual SystemErrorCode open_key(const std::u16string& path, RegistryAccess access,
                                   std::unique_ptr<RegistryKey>& key) = 0;
};

// A toast as the core composed it: the document that the Windows notifier shows, and the same
// title and body in plain text for systems that take them apart.
struct Toast {
  std::string app_id;  // the identity the system shows the toast under
  std::string document;
  std::string title;
  std::string body;
};

class Toaster {
 public:
  virtual ~Toaster() = default;
  // The major version of Windows, which picks the toast template; other systems report 10.
  virtual unsigned windows_major_version() const = 0;
  // Thread-safe; runs on a worker thread. Whatever fails is discarded.
  virtual void show(const Toast& toast) = 0;
};

// Everything a port provides. Its members live for the whole run.
struct Platform {
  std::unique_ptr<Shell> shell;
  std::unique_ptr<System> system;
  std::unique_ptr<CredentialStore> credentials;
  std::unique_ptr<Registry> registry;
  std::unique_ptr<Toaster> toaster;
  std::unique_ptr<ProgramStarter> programs;
};

// Defined by the port compiled into this build.
Platform make_platform();

}  // namespace orvalia
