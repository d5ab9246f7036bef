/*
 * Wraps a WebKitGTK view. create builds a content manager holding the layer script and then the
 * option scripts, injected at document start into all frames. It registers the "ipc" channel,
 * whose string messages reach the sink, and makes the view over a context built from the profile
 * and settings carrying the window's user agent. load records the start URL that the termination
 * handler reloads. The destructor disconnects both handlers before releasing the view.
 */
#include "webkit_view.hpp"

#include <memory>
#include <string_view>

namespace orvalia::resources {
extern const std::string_view linux_layer_js;
}

namespace orvalia::linux_port {

namespace {

// With no profile, WebKit's default storage is used; a profile /p puts data in /p and the cache in
// /p/cache.
WebKitWebContext* make_context(const std::optional<std::filesystem::path>& profile) {
  if (!profile) return webkit_web_context_new();
  const std::string data = profile->string();
  const std::string cache = (*profile / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Cookies persist across runs in the profile folder.
  const std::string cookies = (*profile / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

void add_document_script(WebKitUserContentManager* manager, std::string_view source) {
  // The copy supplies the null-terminated text that webkit_user_script_new needs, which a
  // string_view does not guarantee.
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

Result<std::unique_ptr<WebKitView>> WebKitView::create(const WebViewOptions& options, MessageSink on_message) {
  std::unique_ptr<WebKitView> self(new WebKitView());
  self->m_on_message = std::move(on_message);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The layer script is added ahead of the scripts the options bring.
  add_document_script(content, resources::linux_layer_js);
  for (const std::string& script : options.document_scripts) add_document_script(content, script);
  // If the channel cannot be registered, the content manager is released and no view is made.
  if (!webkit_user_content_manager_register_script_message_handler(content, "ipc")) {
    g_object_unref(content);
    return Error{"cannot register the page message channel"};
  }
  // The handler's data is the raw object; the destructor disconnects it by that pointer.
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_script_message), self.get());

  WebKitWebContext* context = make_context(options.profile_dir);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_user_agent(settings, options.window->user_agent.c_str());
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", content, nullptr));
  // The view holds its own references to settings, context and content manager, so the ones taken
  // here are dropped.
  g_object_unref(settings);
  g_object_unref(context);
  g_object_unref(content);
  if (!view) return Error{"cannot create the web view"};
  // This takes the floating reference, so the view survives being added to and removed from a
  // container until the destructor's unref.
  self->m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(view));
  g_signal_connect(self->m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), self.get());
  return self;
}

WebKitView::~WebKitView() {
  if (m_view) {
    // Both handlers carry this object as data, so disconnecting them keeps a later message or
    // termination from calling into freed memory.
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(m_view), this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_object_unref(m_view);
  }
}

void WebKitView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Messages that are not strings are dropped.
  if (!jsc_value_is_string(value)) return;
  // The text is freed as soon as the sink returns, so a sink that keeps the string_view must copy
  // it.
  gchar* text = jsc_value_to_string(value);
  static_cast<WebKitView*>(self)->m_on_message(text);
  g_free(text);
}

std::string WebKitView::uri() const {
  const gchar* uri = webkit_web_view_get_uri(m_view);
  // Before any page has loaded WebKit gives null, which becomes an empty string.
  return uri ? uri : "";
}

void WebKitView::evaluate(const std::string& script) {
  // No callback is passed, so the result is not awaited.
  webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void WebKitView::evaluate(const std::string& script, std::function<void()> on_done) {
  // The script's value would travel back to this process for nothing: the evaluation ends with none.
  const std::string valueless = script + "\n;void 0";
  webkit_web_view_evaluate_javascript(
      m_view, valueless.data(), static_cast<gssize>(valueless.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        // Taking ownership first means the function allocated below is deleted whenever the
        // evaluation completes, whether it succeeded or not.
        const std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        // Errors are ignored; a returned value is only released.
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
          g_object_unref(value);
        }
        (*done)();
      },
      new std::function<void()>(std::move(on_done)));
}

void WebKitView::load(const std::string& url) {
  // The URL is stored before loading so that a crash during this first load also returns here.
  m_start_url = url;
  webkit_web_view_load_uri(m_view, url.c_str());
}

// A page whose web process crashed, or was killed for its memory, would stay blank: the view goes
// back to the start page in a new web process, with the bridge's scripts as at the first load.
void WebKitView::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended on purpose
  webkit_web_view_load_uri(view, static_cast<WebKitView*>(self)->m_start_url.c_str());
}

}  // namespace orvalia::linux_port
