#include "file_drop.hpp"

#include <string>
#include <vector>

namespace orvalia::linux_port {

namespace {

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
  if (m_pending_cancel) g_source_remove(m_pending_cancel);
  g_signal_handlers_disconnect_by_data(m_widget, this);
}

bool FileDropTarget::carries_files(GdkDragContext* context) const {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == m_uri_list) return true;
  }
  return false;
}

void FileDropTarget::emit(WindowEventKind kind, std::vector<std::string> paths) {
  WindowEvent event;
  event.kind = kind;
  event.paths = std::move(paths);
  m_sink(event);
}

gboolean FileDropTarget::on_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                   gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  if (!self->carries_files(context)) return FALSE;
  if (self->m_pending_cancel) {  // the pointer came back: the drag goes on
    g_source_remove(self->m_pending_cancel);
    self->m_pending_cancel = 0;
  }
  if (!self->m_hovering) {
    self->m_hovering = true;
    self->m_dropping = false;
    gtk_drag_get_data(widget, context, self->m_uri_list, time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK leaves before it drops, so a leave only counts once no drop follows it.
void FileDropTarget::on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  if (!self->m_hovering || self->m_pending_cancel) return;
  self->m_pending_cancel = g_timeout_add(50, report_cancel, self);
}

gboolean FileDropTarget::report_cancel(gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  self->m_pending_cancel = 0;
  self->m_hovering = false;
  self->emit(WindowEventKind::file_drop_cancelled);
  return G_SOURCE_REMOVE;
}

gboolean FileDropTarget::on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                 gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  if (!self->carries_files(context)) return FALSE;
  if (self->m_pending_cancel) {
    g_source_remove(self->m_pending_cancel);
    self->m_pending_cancel = 0;
  }
  self->m_dropping = true;
  gtk_drag_get_data(widget, context, self->m_uri_list, time);
  return TRUE;
}

void FileDropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                             guint time, gpointer self_ptr) {
  auto* self = static_cast<FileDropTarget*>(self_ptr);
  if (gtk_selection_data_get_target(data) != self->m_uri_list) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  if (self->m_dropping) {
    self->m_dropping = false;
    self->m_hovering = false;
    self->emit(WindowEventKind::file_drop, paths_of(data));
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else {
    self->emit(WindowEventKind::file_drop_hover, paths_of(data));
  }
}

}  // namespace orvalia::linux_port
