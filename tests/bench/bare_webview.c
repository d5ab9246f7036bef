/* A bare WebKitGTK window: the yardstick of the start-up benchmark (tests/bench/startup.py).
 *
 *   bare_webview URL PROFILE_DIR
 *
 * One 1280x800 window with one web view on URL, its website data (cookies included) kept in
 * PROFILE_DIR, as the client keeps its profile; nothing else. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static WebKitWebContext *make_context(const char *profile) {
  gchar *cache = g_build_filename(profile, "cache", NULL);
  gchar *cookies = g_build_filename(profile, "cookies.sqlite", NULL);
  WebKitWebsiteDataManager *manager =
      webkit_website_data_manager_new("base-data-directory", profile, "base-cache-directory", cache, NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(manager);
  g_free(cookies);
  g_free(cache);
  return context;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    g_printerr("usage: %s URL PROFILE_DIR\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(NULL, NULL)) {
    g_printerr("cannot open the display\n");
    return 1;
  }
  WebKitWebContext *context = make_context(argv[2]);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *view = webkit_web_view_new_with_context(context);
  g_object_unref(context);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
