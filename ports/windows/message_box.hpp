#pragma once
// The yes/no box: the system's message box, modal to its owner, with the icon of its kind and the
// two buttons renamed to the labels asked for. Main thread only.
#include <windows.h>

#include "platform.hpp"

namespace orvalia::windows_port {

// Blocks in the box's own message loop (tasks posted to the main thread still run) and answers
// true for the first button, false for the second or when the box is dismissed.
bool ask_yes_no(HWND owner, const MessageBoxOptions& options);

}  // namespace orvalia::windows_port
