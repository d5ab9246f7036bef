#include "message_box.hpp"

#include <string>

#include "wide_text.hpp"

namespace orvalia::windows_port {

namespace {

// The labels for the box about to appear on this thread, and the hook that puts them on its
// buttons when the box is activated for the first time. One box at a time per thread: a second
// box asked for while one is open (from a task the first one's loop ran) gets its own set.
struct ButtonLabels {
  std::wstring first;
  std::wstring second;
  HHOOK hook = nullptr;
};
thread_local ButtonLabels* pending_labels = nullptr;

LRESULT CALLBACK rename_buttons(int code, WPARAM w, LPARAM l) {
  ButtonLabels* labels = pending_labels;
  if (!labels) return CallNextHookEx(nullptr, code, w, l);
  const HHOOK hook = labels->hook;
  if (code == HCBT_ACTIVATE) {
    const auto box = reinterpret_cast<HWND>(w);
    SetDlgItemTextW(box, IDYES, labels->first.c_str());
    SetDlgItemTextW(box, IDNO, labels->second.c_str());
    UnhookWindowsHookEx(hook);
    labels->hook = nullptr;
    pending_labels = nullptr;
    return 0;
  }
  return CallNextHookEx(hook, code, w, l);
}

UINT icon_of(MessageBoxKind kind) {
  switch (kind) {
    case MessageBoxKind::warning:
      return MB_ICONWARNING;
    case MessageBoxKind::error:
      return MB_ICONERROR;
    case MessageBoxKind::info:
      break;
  }
  return MB_ICONINFORMATION;
}

}  // namespace

bool ask_yes_no(HWND owner, const MessageBoxOptions& options) {
  ButtonLabels labels{to_wide(options.first_button).value_or(L"Yes"), to_wide(options.second_button).value_or(L"No")};
  labels.hook = SetWindowsHookExW(WH_CBT, rename_buttons, nullptr, GetCurrentThreadId());
  ButtonLabels* outer = pending_labels;
  if (labels.hook) pending_labels = &labels;
  const std::wstring text = to_wide(options.text).value_or(L"");
  const std::wstring title = to_wide(options.title).value_or(L"");
  const int answer = MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | icon_of(options.kind) | MB_APPLMODAL);
  if (labels.hook) UnhookWindowsHookEx(labels.hook);  // the box never appeared
  pending_labels = outer;
  return answer == IDYES;
}

}  // namespace orvalia::windows_port
