#pragma once
// The user's light or dark setting for applications.
#include "platform.hpp"

namespace orvalia::windows_port {

// Dark when the personalisation setting asks applications for dark; light when it is missing.
Theme system_theme();

}  // namespace orvalia::windows_port
