#pragma once
// The web view of one window: a WebView2 controller inside the window's client area. The window
// (ports/windows) owns it and speaks to it only through this class; everything WebView2-specific
// stays behind it. Every member is called on the main thread, and every callback runs there.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "result.hpp"

namespace orvalia::windows {

struct WebViewHostCallbacks {
  // A page message for the bridge, with the address of the document that posted it. The web view
  // layer's reserved strings never arrive here.
  std::function<void(std::string_view text, std::string_view source_url)> on_message;
  // The web view layer's reserved strings: a left button press and a mouse move inside the page,
  // for the window's edge resizing.
  std::function<void()> on_left_mouse_down;
  std::function<void()> on_mouse_move;
};

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;

  // Finds the runtime, creates the environment (profile folder, engine arguments) and the
  // controller as a child of `parent`, registers the document scripts and opens options.url.
  // Runs the message loop until creation ends; a failure carries the text of the error.
  static Result<std::unique_ptr<WebViewHost>> create(HWND parent, const WebViewOptions& options,
                                                    WebViewHostCallbacks callbacks);

  virtual void set_bounds(const RECT& bounds) = 0;  // in the parent's client coordinates
  virtual void set_visible(bool visible) = 0;
  virtual void notify_parent_moved() = 0;
  virtual void focus() = 0;
  virtual std::string url() const = 0;
  virtual void evaluate_script(const std::string& script) = 0;
};

}  // namespace orvalia::windows
