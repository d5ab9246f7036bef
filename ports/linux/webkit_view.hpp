#pragma once
// The WebKitGTK web view of a window: profile, user agent, document scripts, the page's message
// channel and script evaluation. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace orvalia::linux_port {

class WebKitView {
 public:
  using MessageSink = std::function<void(std::string_view)>;

  // Registers the layer script and the given document scripts before loading the URL.
  static Result<std::unique_ptr<WebKitView>> create(const WebViewOptions& options, MessageSink on_message);
  ~WebKitView();
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(m_view); }
  std::string uri() const;
  void evaluate(const std::string& script);
  // Calls on_done once the web process has run the script or the evaluation has failed.
  void evaluate(const std::string& script, std::function<void()> on_done);
  // Opens the URL; it is also where the view goes back to when its web process ends.
  void load(const std::string& url);

 private:
  WebKitView() = default;
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

  WebKitWebView* m_view = nullptr;
  MessageSink m_on_message;
  std::string m_start_url;
};

}  // namespace orvalia::linux_port
