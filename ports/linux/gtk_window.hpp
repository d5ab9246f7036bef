/*
 * Declares the window the core drives on Linux. Requests arrive through the NativeWindow
 * overrides, and URL and script calls go straight to the WebKitView held in m_view. GTK signals
 * arrive at the static on_ handlers, which receive the window as their user-data pointer.
 * Position, size, window state, theme and cursor are kept in members between those events.
 */
#pragma once
// A frameless GTK window hosting the web view, with the resize border the frame would give and the
// window requests and events of the core. Main thread only.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <utility>

#include "platform.hpp"
#include "file_drop.hpp"
#include "webkit_view.hpp"

namespace orvalia::linux_port {

class GtkWebWindow final : public NativeWindow {
 public:
  // The only way to get a window, since the constructor is private; the result holds either the
  // new window or the error that stopped it.
  static Result<std::unique_ptr<GtkWebWindow>> create(const WebViewOptions& options, WindowObserver& observer);
  ~GtkWebWindow() override;

  std::string url() const override { return m_view->uri(); }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status minimize() override;
  Status focus() override;
  Status maximize() override;
  Status unmaximize() override;
  Status start_dragging() override;
  Status close() override;
  WindowFacts facts() const override;
  Monitors monitors() const override;
  void evaluate_script(const std::string& script) override { m_view->evaluate(script); }
  // The callback is moved on to the view, which decides when it runs.
  void evaluate_script_then(const std::string& script, std::function<void()> on_done) override {
    m_view->evaluate(script, std::move(on_done));
  }
  void ask(const MessageBoxOptions& options, std::function<void(bool)> on_answer) override;

 private:
  // The observer is held by reference, so it has to outlive the window.
  GtkWebWindow(WindowObserver& observer) : m_observer(observer) {}
  void on_page_message(std::string_view text);
  void connect_signals();
  GdkWindowEdge edge_under_pointer(bool& on_edge) const;
  GdkWindowState current_state() const;
  guint32 request_time() const;

  // GTK calls plain functions, so each handler is static and gets the GtkWebWindow through self.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static void on_theme(GObject*, GParamSpec*, gpointer self);
  Theme current_theme() const;

  WindowObserver& m_observer;
  GtkWindow* m_window = nullptr;
  std::unique_ptr<WebKitView> m_view;
  std::unique_ptr<FileDropTarget> m_file_drop;
  Theme m_theme = Theme::light;
  // Zero is no state flag at all: not maximized, minimized or fullscreen.
  GdkWindowState m_state = GdkWindowState(0);
  // -1 marks a coordinate or size not yet known.
  int m_x = -1, m_y = -1, m_width = -1, m_height = -1;
  std::optional<std::pair<int, int>> m_hidden_position;  // where a hidden window goes back to
  bool m_resizable = true;
  bool m_maximizable = true;  // GTK has no such flags: kept as configured
  bool m_minimizable = true;
  bool m_cursor_set = false;
};

}  // namespace orvalia::linux_port
