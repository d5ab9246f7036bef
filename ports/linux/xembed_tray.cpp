// The XEmbed tray icon (the system tray protocol of X11), with the tray menu on a right click.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tray_icon.hpp"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is GTK 3's only XEmbed tray client

namespace orvalia::linux_port {

namespace {

class XEmbedTray final : public TrayIcon {
 public:
  XEmbedTray(const TrayDefinition& definition, std::span<const std::uint8_t> rgba,
             std::function<void(const TrayEvent&)> on_event)
      : m_on_event(std::move(on_event)) {
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    g_bytes_unref(bytes);
    m_icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    m_menu = gtk_menu_new();
    g_object_ref_sink(m_menu);
    for (const TrayMenuEntry& entry : definition.menu) {
      if (entry.kind == TrayMenuEntry::Kind::separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* item = gtk_menu_item_new_with_label(entry.title.c_str());
      m_ids.push_back(std::make_unique<std::pair<XEmbedTray*, std::string>>(this, entry.id));
      g_signal_connect(item, "activate", G_CALLBACK(on_item), m_ids.back().get());
      gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
    }
    gtk_widget_show_all(m_menu);
    g_signal_connect(m_icon, "button-release-event", G_CALLBACK(on_release), this);
    g_signal_connect(m_icon, "button-press-event", G_CALLBACK(on_press), this);
  }

  ~XEmbedTray() override {
    g_signal_handlers_disconnect_by_data(m_icon, this);
    g_object_unref(m_icon);
    gtk_widget_destroy(m_menu);
    g_object_unref(m_menu);
  }

 private:
  static void on_item(GtkMenuItem*, gpointer data) {
    auto* pair = static_cast<std::pair<XEmbedTray*, std::string>*>(data);
    pair->first->m_on_event(TrayEvent{TrayEventKind::menu_item_chosen, pair->second});
  }

  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
      static_cast<XEmbedTray*>(self)->m_on_event(TrayEvent{TrayEventKind::double_click, {}});
    }
    return FALSE;
  }

  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self_ptr) {
    auto* self = static_cast<XEmbedTray*>(self_ptr);
    if (event->button == 1) {
      self->m_on_event(TrayEvent{TrayEventKind::left_click, {}});
    } else if (event->button == 3) {
      self->m_on_event(TrayEvent{TrayEventKind::right_click, {}});
      // The menu opens at the cursor with its bottom edge there (GTK moves it where it would not fit).
      const GdkRectangle cursor{static_cast<int>(event->x), static_cast<int>(event->y), 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(self->m_menu), event->window, &cursor, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_SOUTH_WEST, reinterpret_cast<GdkEvent*>(event));
    }
    return TRUE;
  }

  std::function<void(const TrayEvent&)> m_on_event;
  GtkStatusIcon* m_icon = nullptr;
  GtkWidget* m_menu = nullptr;
  std::vector<std::unique_ptr<std::pair<XEmbedTray*, std::string>>> m_ids;
};

}  // namespace

std::unique_ptr<TrayIcon> create_xembed_tray(const TrayDefinition& definition, std::span<const std::uint8_t> icon_rgba,
                                            std::function<void(const TrayEvent&)> on_event) {
  return std::make_unique<XEmbedTray>(definition, icon_rgba, std::move(on_event));
}

}  // namespace orvalia::linux_port

G_GNUC_END_IGNORE_DEPRECATIONS
