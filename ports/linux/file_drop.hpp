#pragma once
// Files dragged onto the web view become window events instead of a navigation to the file.
#include <gtk/gtk.h>

#include <functional>

#include "platform.hpp"

namespace orvalia::linux_port {

class FileDropTarget {
 public:
  using Sink = std::function<void(WindowEvent&)>;
  // Main thread; the widget must outlive this object.
  FileDropTarget(GtkWidget* widget, Sink sink);
  ~FileDropTarget();
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint time, gpointer self);
  static gboolean report_cancel(gpointer self);
  bool carries_files(GdkDragContext* context) const;
  void emit(WindowEventKind kind, std::vector<std::string> paths = {});

  GtkWidget* m_widget;
  Sink m_sink;
  GdkAtom m_uri_list;
  bool m_hovering = false;   // a hover was reported for the current drag
  bool m_dropping = false;   // the data asked for belongs to a drop
  guint m_pending_cancel = 0;
};

}  // namespace orvalia::linux_port
