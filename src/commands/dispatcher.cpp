#include "dispatcher.hpp"

namespace orvalia {

void dispatch_command(PageCall call) { call.answer.reject("command " + call.command + " not found"); }

}  // namespace orvalia
