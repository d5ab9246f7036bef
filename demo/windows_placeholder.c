/* The Windows program of the demo's release when no Windows client has been built: it says so. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show) {
  (void)instance;
  (void)previous;
  (void)command_line;
  (void)show;
  MessageBoxW(NULL, L"This is the demo release's placeholder for the Windows client.", L"Orvalia Zezuzir",
              MB_OK | MB_ICONINFORMATION);
  return 0;
}
