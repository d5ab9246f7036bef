/*
 * Builds the GTK menu once from the tray definition, with a separator widget for each separator
 * entry and a labelled item for each other entry. Choosing an item passes that entry's id to the
 * handler given at construction. Each item's "activate" handler receives a heap Item record kept
 * in m_items. open_at shows the menu at a one-pixel rectangle.
 */
#include "tray_popup_menu.hpp"

namespace orvalia::linux_port {

TrayPopupMenu::TrayPopupMenu(const TrayDefinition& definition, ChosenHandler on_chosen)
    : m_menu(gtk_menu_new()), m_on_chosen(std::move(on_chosen)) {
  // The new menu has no parent, so this takes its floating reference, and the menu is owned here
  // until the destructor.
  g_object_ref_sink(m_menu);
  for (const TrayMenuEntry& entry : definition.menu) {
    if (entry.kind == TrayMenuEntry::Kind::separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* widget = gtk_menu_item_new_with_label(entry.title.c_str());
    // Each record is held through unique_ptr so its address, which the signal handler keeps, stays
    // the same when the vector reallocates.
    m_items.push_back(std::make_unique<Item>(Item{this, entry.id}));
    g_signal_connect(widget, "activate", G_CALLBACK(on_activate), m_items.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), widget);
  }
  gtk_widget_show_all(m_menu);
}

TrayPopupMenu::~TrayPopupMenu() {
  // Destroying first releases the menu's items; the unref then drops the reference taken in the
  // constructor.
  gtk_widget_destroy(m_menu);
  g_object_unref(m_menu);
}

void TrayPopupMenu::on_activate(GtkMenuItem*, gpointer item_ptr) {
  const auto* item = static_cast<const Item*>(item_ptr);
  item->menu->m_on_chosen(item->id);
}

void TrayPopupMenu::open_at(GdkWindow* window, int x, int y, const GdkEvent* trigger) {
  const GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(m_menu), window, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_SOUTH_WEST,
                         trigger);
}

}  // namespace orvalia::linux_port
