// Stands in for the WebView2 host in builds that do not have it: creating a web view fails as it
// does on a machine without the runtime.
#include "webview_host.hpp"

namespace orvalia::windows {

Result<std::unique_ptr<WebViewHost>> WebViewHost::create(HWND, const WebViewOptions&, WebViewHostCallbacks) {
  return Error{"cannot create the WebView2 environment: no WebView2 runtime is installed (0x80070002)"};
}

}  // namespace orvalia::windows
