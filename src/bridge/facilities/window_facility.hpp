#pragma once
// The Window group: queries and requests on the calling window or one named by its label, carried
// to the main thread; window creation and every other request are refused.
#include "facility_call.hpp"

namespace orvalia {

inline constexpr std::string_view webview_not_found_text = "webview not found: invalid label or it was closed";

void run_window_facility(const FacilityServices& services, FacilityCall call);

// Main thread: one request type the group performs, on that window.
Result<json> perform_window_request(NativeWindow& window, std::string_view type);

}  // namespace orvalia
