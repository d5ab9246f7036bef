#include "file_drop.hpp"

namespace orvalia::linux_port {

namespace {

// The local files of a URI list; other URIs are left out.
std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

bool offers(GdkDragContext* context, GdkAtom target) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == target) return true;
  }
  return false;
}

}  // namespace

FileDropTarget::FileDropTarget(GtkWidget* widget, Sink sink)
    : m_widget(widget), m_sink(std::move(sink)), m_uri_list(gdk_atom_intern_static_string("text/uri-list")) {
  // Connected before the web view's own handlers, which would otherwise navigate to the file.
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), this);
}

FileDropTarget::~FileDropTarget() {
  stop_pending_cancel();
  g_signal_handlers_disconnect_by_data(m_widget, this);
  if (m_drag) g_object_unref(m_drag);
}

void FileDropTarget::emit(WindowEventKind kind, std::vector<std::string> paths) {
  WindowEvent event;
  event.kind = kind;
  event.paths = std::move(paths);
  m_sink(event);
}

void FileDropTarget::stop_pending_cancel() {
  if (m_pending_cancel) g_source_remove(m_pending_cancel);
  m_pending_cancel = 0;
}

// A new drag: one without a URI list carries no files and is the page's at once.
void FileDropTarget::begin(GdkDragContext* context, guint time) {
  stop_pending_cancel();
  if (m_drag) g_object_unref(m_drag);
  m_drag = GDK_DRAG_CONTEXT(g_object_ref(context));
  m_paths.clear();
  m_pending_drop.reset();
  m_hovering = false;
  m_owner = offers(context, m_uri_list) ? Owner::undecided : Owner::page;
  if (m_owner == Owner::undecided) gtk_drag_get_data(m_widget, context, m_uri_list, time);
}

gboolean FileDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                   gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  if (self->m_replaying) return FALSE;
  if (context != self->m_drag) self->begin(context, time);
  self->m_inside = true;
  self->m_last_motion = Point{x, y, time};
  switch (self->m_owner) {
    case Owner::page:
      return FALSE;
    case Owner::undecided:
      // Accepted for now, so that a drop before the answer still comes here.
      gdk_drag_status(context, GDK_ACTION_COPY, time);
      return TRUE;
    case Owner::files:
      self->stop_pending_cancel();  // the pointer came back: the drag goes on
      if (!self->m_hovering) {
        self->m_hovering = true;
        self->emit(WindowEventKind::file_drop_hover, self->m_paths);
      }
      gdk_drag_status(context, GDK_ACTION_COPY, time);
      return TRUE;
  }
  return FALSE;
}

// GTK leaves before it drops, so a leave only counts once no drop follows it.
void FileDropTarget::on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  if (self->m_replaying || context != self->m_drag) return;
  self->m_inside = false;
  if (self->m_owner != Owner::files || !self->m_hovering || self->m_pending_cancel) return;
  self->m_pending_cancel = g_timeout_add(50, report_cancel, self);
}

gboolean FileDropTarget::report_cancel(gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  self->m_pending_cancel = 0;
  self->m_hovering = false;
  self->emit(WindowEventKind::file_drop_cancelled);
  return G_SOURCE_REMOVE;
}

gboolean FileDropTarget::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  if (self->m_replaying) return FALSE;
  if (context != self->m_drag) self->begin(context, time);
  switch (self->m_owner) {
    case Owner::page:
      return FALSE;
    case Owner::undecided:
      self->m_pending_drop = Point{x, y, time};
      return TRUE;
    case Owner::files:
      self->finish_drop(context, time);
      return TRUE;
  }
  return FALSE;
}

void FileDropTarget::finish_drop(GdkDragContext* context, guint time) {
  stop_pending_cancel();
  m_hovering = false;
  emit(WindowEventKind::file_drop, m_paths);
  gtk_drag_finish(context, TRUE, FALSE, time);
}

// Until the drag is decided the web view has asked for nothing, so the URI list that comes is the
// one asked for here; once decided, every answer is the web view's.
void FileDropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                             guint, gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  if (context != self->m_drag || self->m_owner != Owner::undecided ||
      gtk_selection_data_get_target(data) != self->m_uri_list) {
    return;
  }
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  self->decide(context, paths_of(data));
}

void FileDropTarget::decide(GdkDragContext* context, std::vector<std::string> paths) {
  if (paths.empty()) {
    m_owner = Owner::page;
    hand_to_page(context);
    return;
  }
  m_owner = Owner::files;
  m_paths = std::move(paths);
  if (m_pending_drop) {
    finish_drop(context, m_pending_drop->time);
    m_pending_drop.reset();
  } else if (m_inside) {
    m_hovering = true;
    emit(WindowEventKind::file_drop_hover, m_paths);
    gdk_drag_status(context, GDK_ACTION_COPY, m_last_motion.time);
  }
}

// The web view gets the drag as if it had seen it from its last motion on; outside the widget it
// gets the next motion by itself.
void FileDropTarget::hand_to_page(GdkDragContext* context) {
  if (!m_inside && !m_pending_drop) return;
  m_replaying = true;
  gboolean handled = FALSE;
  g_signal_emit_by_name(m_widget, "drag-motion", context, m_last_motion.x, m_last_motion.y, m_last_motion.time,
                        &handled);
  if (m_pending_drop) {
    handled = FALSE;
    g_signal_emit_by_name(m_widget, "drag-drop", context, m_pending_drop->x, m_pending_drop->y,
                          m_pending_drop->time, &handled);
    if (!handled) gtk_drag_finish(context, FALSE, FALSE, m_pending_drop->time);
    m_pending_drop.reset();
  }
  m_replaying = false;
}

}  // namespace orvalia::linux_port
