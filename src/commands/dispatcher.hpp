#pragma once
// The command dispatcher: the fixed table of application commands the page may call.
#include "../bridge/page_call.hpp"

namespace orvalia {

// Main thread. Answers the call exactly once before returning.
void dispatch_command(PageCall call);

}  // namespace orvalia
