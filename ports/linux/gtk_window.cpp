/*
 * Wraps a WebKit view in a GTK toplevel window and turns GTK's window signals into WindowEvents
 * for the observer. create builds the view, sets the window up from the WindowConfig, connects
 * signals, adds the optional FileDropTarget, loads the URL and shows. GDK works in application
 * pixels, so each size and position handed out is multiplied by the scale factor. The handlers
 * keep the last configured size and position, the window state and the theme, so that events are
 * sent only on change and the resize border knows when it applies. The two reserved mouse messages
 * of the page drive that border; every other message goes to the observer.
 */
#include "gtk_window.hpp"

#include <algorithm>
#include <cstring>

#include "x11_time.hpp"

namespace orvalia::linux_port {

namespace {

// The resize border of the frameless window, in logical pixels (5 at 96 DPI; GTK scales it).
constexpr int resize_band = 5;

// For events that carry nothing but their kind.
void emit(WindowObserver& observer, WindowEventKind kind) {
  WindowEvent event;
  event.kind = kind;
  observer.on_window_event(event);
}

// Only a 32×32 RGBA image (4096 bytes) gives an icon, read with a 128-byte row stride; any other
// size gives no icon. The pixbuf keeps its own reference to the bytes.
GdkPixbuf* pixbuf_from_rgba(std::span<const std::uint8_t> rgba) {
  if (rgba.size() != 32 * 32 * 4) return nullptr;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

Result<std::unique_ptr<GtkWebWindow>> GtkWebWindow::create(const WebViewOptions& options, WindowObserver& observer) {
  // Made first so that the view's message callback can hold its address; the view belongs to it,
  // so the callback never outlives it.
  std::unique_ptr<GtkWebWindow> self(new GtkWebWindow(observer));
  // options.window must be set; it is read without a check.
  const WindowConfig& config = *options.window;

  auto view = WebKitView::create(options, [raw = self.get()](std::string_view text) { raw->on_page_message(text); });
  if (!view) return view.error();
  self->m_view = std::move(view).value();

  self->m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!self->m_window) return Error{"cannot create the window"};
  // Holds a reference of its own, which the destructor drops after gtk_widget_destroy.
  g_object_ref_sink(self->m_window);
  gtk_window_set_title(self->m_window, config.title.c_str());
  gtk_window_set_default_size(self->m_window, config.width, config.height);
  gtk_window_set_decorated(self->m_window, config.decorations);
  gtk_window_set_resizable(self->m_window, config.resizable);
  gtk_window_set_skip_taskbar_hint(self->m_window, config.skip_taskbar);
  gtk_window_set_keep_above(self->m_window, config.always_on_top);
  gtk_window_set_focus_on_map(self->m_window, config.focus);
  gtk_window_set_deletable(self->m_window, config.closable);
  // Resizability gates the resize border in edge_under_pointer; maximizable and minimizable are
  // only reported in facts.
  self->m_resizable = config.resizable;
  self->m_maximizable = config.maximizable;
  self->m_minimizable = config.minimizable;
  if (GdkPixbuf* icon = pixbuf_from_rgba(options.icon_rgba)) {
    gtk_window_set_icon(self->m_window, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(self->m_window), self->m_view->widget());
  self->connect_signals();
  if (config.file_drop) {
    self->m_file_drop = std::make_unique<FileDropTarget>(
        self->m_view->widget(), [raw = self.get()](WindowEvent& event) { raw->m_observer.on_window_event(event); });
  }
  // The starting theme, so that on_theme reports only real changes.
  self->m_theme = self->current_theme();

  self->m_view->load(options.url);
  // Maximized before it is shown, so that it maps maximized.
  if (config.maximized) gtk_window_maximize(self->m_window);
  // The view is shown even when the window stays hidden, so that a later show displays it.
  gtk_widget_show(self->m_view->widget());
  if (config.visible) gtk_widget_show(GTK_WIDGET(self->m_window));
  return self;
}

GtkWebWindow::~GtkWebWindow() {
  // Goes first: it disconnects from the view widget, which exists until the window is destroyed.
  m_file_drop.reset();
  // The settings object outlives the window, so its handlers must go.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  if (m_window) {
    // Disconnected before the destroy, so destroying here sends no destroyed event to the
    // observer.
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(GTK_WIDGET(m_window));
    g_object_unref(m_window);
  }
}

// Every handler takes this as its data, which is what the destructor disconnects by.
void GtkWebWindow::connect_signals() {
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(m_window, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(m_window, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(m_window, "notify::scale-factor", G_CALLBACK(on_scale), this);
  GtkSettings* settings = gtk_settings_get_default();
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme), this);
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), this);
}

// Dark when the user prefers dark applications or runs a dark variant of the theme.
Theme GtkWebWindow::current_theme() const {
  // g_object_get hands back a copy of the name, freed below. For example "Adwaita-dark" or a name
  // ending in ":dark" counts as dark even without the preference.
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  const bool dark_name = name && (g_str_has_suffix(name, "-dark") || g_str_has_suffix(name, ":dark"));
  g_free(name);
  return prefer_dark || dark_name ? Theme::dark : Theme::light;
}

// Connected to both settings; an event goes out only when the result flips, so renaming the theme
// to a dark variant while dark is already preferred sends none.
void GtkWebWindow::on_theme(GObject*, GParamSpec*, gpointer self_ptr) {
  auto* self = static_cast<GtkWebWindow*>(self_ptr);
  const Theme theme = self->current_theme();
  if (theme == self->m_theme) return;
  self->m_theme = theme;
  WindowEvent event;
  event.kind = WindowEventKind::theme_changed;
  event.theme = theme;
  self->m_observer.on_window_event(event);
}

// ---- Message box ---------------------------------------------------------------------------

void GtkWebWindow::ask(const MessageBoxOptions& options, std::function<void(bool)> on_answer) {
  // Any kind but error or warning shows as information.
  const GtkMessageType type = options.kind == MessageBoxKind::error     ? GTK_MESSAGE_ERROR
                              : options.kind == MessageBoxKind::warning ? GTK_MESSAGE_WARNING
                                                                        : GTK_MESSAGE_INFO;
  // "%s" keeps a '%' in the text from being read as a format. Closing the dialog or pressing
  // Escape gives a response other than YES, and so false.
  GtkWidget* dialog = gtk_message_dialog_new(m_window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_NONE, "%s", options.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), options.first_button.c_str(), GTK_RESPONSE_YES,
                         options.second_button.c_str(), GTK_RESPONSE_NO, nullptr);
  // Owned by the connection: the destroy notify deletes it once the dialog's handlers go away.
  auto* answer = new std::function<void(bool)>(std::move(on_answer));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* box, gint response, gpointer data) {
        // Answered once: destroying the box may emit a second response.
        auto callback = std::move(*static_cast<std::function<void(bool)>*>(data));
        *static_cast<std::function<void(bool)>*>(data) = nullptr;
        // The callback was moved out before the destroy, because destroying frees the stored
        // function through the destroy notify.
        gtk_widget_destroy(GTK_WIDGET(box));
        if (callback) callback(response == GTK_RESPONSE_YES);
      }),
      answer, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

// ---- Window requests -------------------------------------------------------------------------

guint32 GtkWebWindow::request_time() const {
  return current_server_time(gtk_widget_get_window(GTK_WIDGET(m_window)));
}

// Zero before the window is realized, so every flag test on it is false.
GdkWindowState GtkWebWindow::current_state() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
  return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
}

Status GtkWebWindow::show() {
  if (!gtk_widget_get_visible(GTK_WIDGET(m_window))) {
    // The window manager places a window anew when it is mapped again; put it back where it was.
    if (m_hidden_position) gtk_window_move(m_window, m_hidden_position->first, m_hidden_position->second);
    gtk_widget_show(GTK_WIDGET(m_window));
  }
  // A minimized window is mapped but left minimized; only one that is not minimized is raised and
  // focused.
  if (!(current_state() & GDK_WINDOW_STATE_ICONIFIED)) gtk_window_present_with_time(m_window, request_time());
  return Status::success();
}

// GTK maps the window again with the maximized or minimized state it had when it was hidden.
Status GtkWebWindow::hide() {
  if (!gtk_widget_get_visible(GTK_WIDGET(m_window))) return Status::success();
  // Each hide forgets the old position; a maximized or fullscreen window keeps none, so show
  // leaves its placement to GTK.
  m_hidden_position.reset();
  if (!(current_state() & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
    int x = 0, y = 0;
    gtk_window_get_position(m_window, &x, &y);
    m_hidden_position.emplace(x, y);
  }
  gtk_widget_hide(GTK_WIDGET(m_window));
  return Status::success();
}

Status GtkWebWindow::unminimize() {
  if (current_state() & GDK_WINDOW_STATE_ICONIFIED) gtk_window_deiconify(m_window);
  return Status::success();
}

Status GtkWebWindow::minimize() {
  gtk_window_iconify(m_window);
  return Status::success();
}

Status GtkWebWindow::focus() {
  // Hidden, minimized or already active windows are left as they are.
  if (!gtk_widget_get_visible(GTK_WIDGET(m_window)) || (current_state() & GDK_WINDOW_STATE_ICONIFIED)) {
    return Status::success();
  }
  if (!gtk_window_is_active(m_window)) gtk_window_present_with_time(m_window, request_time());
  return Status::success();
}

Status GtkWebWindow::maximize() {
  gtk_window_maximize(m_window);
  return Status::success();
}

Status GtkWebWindow::unmaximize() {
  gtk_window_unmaximize(m_window);
  return Status::success();
}

// The window manager takes the pointer from the press the page saw (GDK releases the web view's
// implicit grab first). A press already released (a click) has nothing to drag: a move begun then
// would leave the window following the pointer until the next click, and would swallow the second
// press of a double press.
Status GtkWebWindow::start_dragging() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
  // Fails only when the window has never been realized.
  if (!gdk_window) return Error{"the window is not shown"};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk_window)));
  GdkModifierType buttons = GdkModifierType(0);
  gdk_device_get_state(pointer, gdk_window, nullptr, &buttons);
  if (!(buttons & GDK_BUTTON1_MASK)) return Status::success();
  int root_x = 0, root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  // Button 1 and the pointer's root position, matching the mask tested above.
  gtk_window_begin_move_drag(m_window, 1, root_x, root_y, GDK_CURRENT_TIME);
  return Status::success();
}

// The same delete event as the close button's, so that the observer decides.
Status GtkWebWindow::close() {
  gtk_window_close(m_window);
  return Status::success();
}

// ---- Window facts: GDK counts in application pixels, one of which is scale-factor device pixels --

namespace {

// Scale 2 turns (100, 50) into (200, 100).
PhysicalPosition physical(int x, int y, int scale) { return {x * scale, y * scale}; }

PhysicalSize physical_size(int width, int height, int scale) {
  // A negative width or height counts as 0 before scaling.
  return {static_cast<std::uint32_t>(std::max(width, 0) * scale), static_cast<std::uint32_t>(std::max(height, 0) * scale)};
}

MonitorInfo monitor_info(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  // An empty or missing model leaves the name as it was.
  if (model && *model) info.name = model;
  info.position = physical(area.x, area.y, scale);
  info.size = physical_size(area.width, area.height, scale);
  info.scale_factor = scale;
  return info;
}

}  // namespace

WindowFacts GtkWebWindow::facts() const {
  WindowFacts facts;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
  facts.scale_factor = scale;
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window))) {
    int x = 0, y = 0;
    // The origin is that of the client area; the frame extents below include the decorations.
    gdk_window_get_origin(gdk_window, &x, &y);
    facts.inner_position = physical(x, y, scale);
    facts.inner_size = physical_size(gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window), scale);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    facts.outer_position = physical(frame.x, frame.y, scale);
    facts.outer_size = physical_size(frame.width, frame.height, scale);
  } else {  // never shown: what the window will be
    // Before realization GTK's own position and size serve for both inner and outer.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(m_window, &x, &y);
    gtk_window_get_size(m_window, &width, &height);
    facts.inner_position = facts.outer_position = physical(x, y, scale);
    facts.inner_size = facts.outer_size = physical_size(width, height, scale);
  }
  const GdkWindowState state = current_state();
  facts.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  facts.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
  facts.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  facts.focused = gtk_window_is_active(m_window);
  facts.decorated = gtk_window_get_decorated(m_window);
  facts.resizable = gtk_window_get_resizable(m_window);
  facts.maximizable = m_maximizable;
  facts.minimizable = m_minimizable;
  facts.closable = gtk_window_get_deletable(m_window);
  facts.visible = gtk_widget_get_visible(GTK_WIDGET(m_window));
  const char* title = gtk_window_get_title(m_window);
  facts.title = title ? title : "";
  facts.theme = m_theme;
  return facts;
}

// primary and current are indices into all; a monitor that matches neither leaves them unset, and
// current stays unset while the window is unrealized.
Monitors GtkWebWindow::monitors() const {
  Monitors monitors;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
  GdkMonitor* current = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    if (monitor == primary) monitors.primary = monitors.all.size();
    if (monitor == current) monitors.current = monitors.all.size();
    monitors.all.push_back(monitor_info(monitor));
  }
  return monitors;
}

// ---- Page messages: the two reserved mouse strings drive the resize border ----------------------

GdkWindowEdge GtkWebWindow::edge_under_pointer(bool& on_edge) const {
  on_edge = false;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
  // No border while unrealized, not resizable, maximized or fullscreen; the returned edge then
  // means nothing.
  if (!gdk_window || !m_resizable || (m_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
    return GDK_WINDOW_EDGE_NORTH_WEST;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
  int x = 0, y = 0;
  gdk_window_get_device_position(gdk_window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
  const int width = gdk_window_get_width(gdk_window);
  const int height = gdk_window_get_height(gdk_window);
  // With a width of 800 the right band starts at 795: x = 797 with y = 300 on a 600-high window is
  // right only, giving EAST.
  const bool left = x < resize_band, right = x >= width - resize_band;
  const bool top = y < resize_band, bottom = y >= height - resize_band;
  on_edge = left || right || top || bottom;
  if (top) return left ? GDK_WINDOW_EDGE_NORTH_WEST : right ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH;
  if (bottom) return left ? GDK_WINDOW_EDGE_SOUTH_WEST : right ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH;
  return left ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
}

void GtkWebWindow::on_page_message(std::string_view text) {
  if (text == "__WEBVIEW_LEFT_MOUSE_DOWN__") {
    bool on_edge = false;
    const GdkWindowEdge edge = edge_under_pointer(on_edge);
    // A press away from the border is the page's; reserved strings never reach the observer.
    if (!on_edge) return;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
    int root_x = 0, root_y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &root_x, &root_y);
    gtk_window_begin_resize_drag(m_window, edge, 1, root_x, root_y, GDK_CURRENT_TIME);
    return;
  }
  if (text == "__WEBVIEW_MOUSE_MOVE__") {
    bool on_edge = false;
    const GdkWindowEdge edge = edge_under_pointer(on_edge);
    // Ordered as GdkWindowEdge is, from NORTH_WEST to SOUTH_EAST, so the edge indexes the name.
    static constexpr const char* names[] = {"nw-resize", "n-resize", "ne-resize", "w-resize",
                                            "e-resize",  "sw-resize", "s-resize", "se-resize"};
    GdkWindow* view_window = gtk_widget_get_window(m_view->widget());
    if (!view_window) return;
    GdkCursor* cursor =
        on_edge ? gdk_cursor_new_from_name(gdk_window_get_display(view_window), names[edge]) : nullptr;
    // The cursor is cleared only once after leaving the border, not on every move inside the page.
    if (on_edge || m_cursor_set) gdk_window_set_cursor(view_window, cursor);
    m_cursor_set = on_edge;
    if (cursor) g_object_unref(cursor);
    return;
  }
  m_observer.on_page_message(text);
}

// ---- Window events ---------------------------------------------------------------------------

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent event;
  event.kind = WindowEventKind::close_requested;
  static_cast<GtkWebWindow*>(self)->m_observer.on_window_event(event);
  // A vetoed close returns TRUE, which stops GTK from destroying the window.
  return event.vetoed() ? TRUE : FALSE;
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  emit(static_cast<GtkWebWindow*>(self)->m_observer, WindowEventKind::destroyed);
}

gboolean GtkWebWindow::on_configure(GtkWidget* widget, GdkEventConfigure* configure, gpointer self_ptr) {
  auto* self = static_cast<GtkWebWindow*>(self_ptr);
  const int scale = gtk_widget_get_scale_factor(widget);
  // Size and position are reported as separate events, each only when it changed; at scale 2 a
  // 400×300 configure is reported as 800×600.
  if (configure->width != self->m_width || configure->height != self->m_height) {
    self->m_width = configure->width;
    self->m_height = configure->height;
    WindowEvent event;
    event.kind = WindowEventKind::resized;
    event.width = configure->width * scale;
    event.height = configure->height * scale;
    self->m_observer.on_window_event(event);
  }
  if (configure->x != self->m_x || configure->y != self->m_y) {
    self->m_x = configure->x;
    self->m_y = configure->y;
    WindowEvent event;
    event.kind = WindowEventKind::moved;
    event.x = configure->x * scale;
    event.y = configure->y * scale;
    self->m_observer.on_window_event(event);
  }
  // FALSE lets GTK's own configure handling run.
  return FALSE;
}

gboolean GtkWebWindow::on_focus(GtkWidget*, GdkEventFocus* focus, gpointer self) {
  emit(static_cast<GtkWebWindow*>(self)->m_observer, focus->in ? WindowEventKind::focused : WindowEventKind::blurred);
  return FALSE;
}

gboolean GtkWebWindow::on_state(GtkWidget*, GdkEventWindowState* state, gpointer self) {
  // Kept for edge_under_pointer, which turns the border off for maximized and fullscreen windows.
  static_cast<GtkWebWindow*>(self)->m_state = state->new_window_state;
  return FALSE;
}

void GtkWebWindow::on_scale(GObject*, GParamSpec*, gpointer self_ptr) {
  auto* self = static_cast<GtkWebWindow*>(self_ptr);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->m_window));
  WindowEvent event;
  event.kind = WindowEventKind::scale_changed;
  event.scale_factor = scale;
  // The last configured size, in application pixels, given again at the new scale.
  event.width = self->m_width * scale;
  event.height = self->m_height * scale;
  self->m_observer.on_window_event(event);
}

}  // namespace orvalia::linux_port
