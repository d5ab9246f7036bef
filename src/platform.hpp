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

// Lives as long as the icon is shown.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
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

// A native window hosting a web view. Every member is called on the main thread only.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  // The URL of the document the web view shows now.
  virtual std::string url() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;  // restores when minimized, else nothing
  virtual Status focus() = 0;       // brings a visible window to the foreground
  // Runs the script in the top document; failures are the port's to swallow.
  virtual void evaluate_script(const std::string& script) = 0;
};

// The core's side of a window, called by the port on the main thread.
class WindowObserver {
 public:
  virtual void on_page_message(std::string_view text) = 0;
  virtual void on_window_event(WindowEvent& event) = 0;

 protected:
  ~WindowObserver() = default;
};

struct WebViewSpec {
  const WindowConfig* window = nullptr;
  std::string url;  // opened unchanged
  std::optional<std::filesystem::path> profile_dir;
  // Run at the creation of every document, in order, after the port's own layer script.
  std::vector<std::string> document_scripts;
  std::span<const std::uint8_t> icon_rgba;  // 32 x 32, RGBA, rows from the top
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
  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WebViewSpec& spec,
                                                              WindowObserver& observer) = 0;
  // Thread-safe: runs the task on the main thread, in posting order.
  virtual void post_to_main(std::function<void()> task) = 0;
  [[noreturn]] virtual void run_event_loop() = 0;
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
};

// Everything a port provides. Its members live for the whole run.
struct Platform {
  std::unique_ptr<Shell> shell;
  std::unique_ptr<System> system;
};

// Defined by the port compiled into this build.
Platform make_platform();

}  // namespace orvalia
