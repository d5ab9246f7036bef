// The XEmbed tray icon (the system tray protocol of X11), with the tray menu on a right click.
#include <gtk/gtk.h>

#include "tray_icon.hpp"
#include "tray_popup_menu.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is GTK 3's only XEmbed tray client

namespace orvalia::linux_port {

namespace {

class XEmbedTray final : public TrayIcon {
 public:
  // m_on_event is declared before m_menu, so it is built before the lambda that calls it can ever
  // run.
  XEmbedTray(const TrayDefinition& definition, std::span<const std::uint8_t> rgba,
             std::function<void(const TrayEvent&)> on_event)
      : m_on_event(std::move(on_event)),
        m_menu(definition,
               [this](const std::string& item_id) { m_on_event(TrayEvent{TrayEventKind::menu_item_chosen, item_id}); }) {
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    // The pixbuf reads 32 x 32 pixels of 8-bit RGBA, 128 bytes per row and 4096 in all.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    // The pixbuf keeps its own reference to the bytes.
    g_bytes_unref(bytes);
    m_icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    // The status icon holds its own reference to the pixbuf.
    g_object_unref(pixbuf);
    g_signal_connect(m_icon, "button-release-event", G_CALLBACK(on_release), this);
    g_signal_connect(m_icon, "button-press-event", G_CALLBACK(on_press), this);
  }

  ~XEmbedTray() override {
    // Disconnecting first keeps a click that is still queued from reaching a destroyed tray.
    g_signal_handlers_disconnect_by_data(m_icon, this);
    g_object_unref(m_icon);
  }

  // Embedded in a system tray; without one the icon exists but nobody draws it.
  bool shown() const override { return gtk_status_icon_is_embedded(m_icon); }

 private:
  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    // GTK sends a GDK_2BUTTON_PRESS after the second press of a double click; only the left button
    // counts.
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
      static_cast<XEmbedTray*>(self)->m_on_event(TrayEvent{TrayEventKind::double_click, {}});
    }
    // FALSE lets the press go on to GTK's own handling.
    return FALSE;
  }

  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self_ptr) {
    auto* self = static_cast<XEmbedTray*>(self_ptr);
    // Clicks are reported on release, so a left double click also yields two left_click events.
    if (event->button == 1) {
      self->m_on_event(TrayEvent{TrayEventKind::left_click, {}});
    } else if (event->button == 3) {
      self->m_on_event(TrayEvent{TrayEventKind::right_click, {}});
      // The release event becomes the menu's trigger, and its coordinates are relative to the
      // event's window.
      self->m_menu.open_at(event->window, static_cast<int>(event->x), static_cast<int>(event->y),
                           reinterpret_cast<GdkEvent*>(event));
    }
    // TRUE stops any further handlers for the release.
    return TRUE;
  }

  std::function<void(const TrayEvent&)> m_on_event;
  TrayPopupMenu m_menu;
  GtkStatusIcon* m_icon = nullptr;
};

}  // namespace

std::unique_ptr<TrayIcon> create_xembed_tray(const TrayDefinition& definition, std::span<const std::uint8_t> icon_rgba,
                                            std::function<void(const TrayEvent&)> on_event) {
  return std::make_unique<XEmbedTray>(definition, icon_rgba, std::move(on_event));
}

}  // namespace orvalia::linux_port

// Closes the suppression opened above the namespace, which covers every GtkStatusIcon call in the
// file.
G_GNUC_END_IGNORE_DEPRECATIONS
