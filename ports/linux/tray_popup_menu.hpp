#pragma once
// The tray menu as a GTK popup menu: what a right click on the XEmbed icon opens, and what a
// StatusNotifier host's ContextMenu request opens. Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform.hpp"

namespace orvalia::linux_port {

class TrayPopupMenu {
 public:
  // Receives the identifier of the item the user chose.
  using ChosenHandler = std::function<void(const std::string& item_id)>;

  TrayPopupMenu(const TrayDefinition& definition, ChosenHandler on_chosen);
  ~TrayPopupMenu();
  TrayPopupMenu(const TrayPopupMenu&) = delete;
  TrayPopupMenu& operator=(const TrayPopupMenu&) = delete;

  // Opens the menu with its bottom edge at the point (x, y) of the window, as the notification
  // area does; GTK moves it where it would not fit. The trigger is the click that asked for it,
  // or null for a request from elsewhere (the menu then grabs the pointer at the current time).
  void open_at(GdkWindow* window, int x, int y, const GdkEvent* trigger);

 private:
  struct Item {
    TrayPopupMenu* menu;
    std::string id;
  };
  static void on_activate(GtkMenuItem*, gpointer item);

  GtkWidget* m_menu;
  ChosenHandler m_on_chosen;
  std::vector<std::unique_ptr<Item>> m_items;
};

}  // namespace orvalia::linux_port
