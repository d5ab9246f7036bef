#pragma once
// The text of a failing system call as callers receive it: "{} (os error {})", the system's
// message for the code and the code in decimal.
#include <string>

#include "platform.hpp"

namespace orvalia {

std::string system_error_text(const System& system, SystemErrorCode code);

}  // namespace orvalia
