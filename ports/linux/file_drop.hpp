#pragma once
// Drags of files onto the web view become window events instead of a navigation to the file; any
// other drag (a link or an image dragged in the page, text from another program) is the page's own.
//
// What a drag carries is known only once its data has come, so the first motion of a drag that
// offers a URI list asks for that list and keeps the drag from the web view meanwhile. A list with
// a local file in it makes the drag ours; any other goes to the web view, which is handed the
// motion (and the drop) it has not seen yet. Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform.hpp"

namespace orvalia::linux_port {

class FileDropTarget {
 public:
  using Sink = std::function<void(WindowEvent&)>;
  // The widget must outlive this object.
  FileDropTarget(GtkWidget* widget, Sink sink);
  ~FileDropTarget();
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

 private:
  enum class Owner {
    undecided,  // the URI list is on its way
    files,      // the drag carries files: ours
    page,       // the web view's
  };
  struct Point {
    gint x = 0, y = 0;
    guint time = 0;
  };

  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint time, gpointer self);
  static gboolean report_cancel(gpointer self);

  void begin(GdkDragContext* context, guint time);
  void decide(GdkDragContext* context, std::vector<std::string> paths);
  void hand_to_page(GdkDragContext* context);
  void finish_drop(GdkDragContext* context, guint time);
  void stop_pending_cancel();
  void emit(WindowEventKind kind, std::vector<std::string> paths = {});

  GtkWidget* m_widget;
  Sink m_sink;
  GdkAtom m_uri_list;
  GdkDragContext* m_drag = nullptr;  // the drag the state below belongs to (a reference)
  Owner m_owner = Owner::page;
  std::vector<std::string> m_paths;  // of a drag of files
  Point m_last_motion;
  std::optional<Point> m_pending_drop;  // a drop that came while undecided
  bool m_inside = false;                // the pointer is over the widget
  bool m_hovering = false;              // a hover was reported for the current drag
  bool m_replaying = false;             // the web view is being handed what it missed
  guint m_pending_cancel = 0;
};

}  // namespace orvalia::linux_port
