// A second Windows program for the end-to-end tests, run under wine:
//   hold-hotkey      takes Ctrl+Alt+L for itself, as another program may
//   window <title>   shows an ordinary window that takes the focus
// It writes "ready" (and what it found) on its standard output once it is,
// and ends when its standard input closes.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <thread>

namespace {

void wait_for_input_to_close() {
  char buffer[64];
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {
  }
}

int hold_hotkey() {
  if (RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'L')) {
    std::printf("ready held\n");
  } else {
    std::printf("ready failed %lu\n", GetLastError());
  }
  std::fflush(stdout);
  wait_for_input_to_close();
  return 0;
}

int show_window(const wchar_t* title) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"veilora-test-helper";
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 60,
                                400, 300, nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window) return 1;
  SetForegroundWindow(window);
  std::printf("ready\n");
  std::fflush(stdout);
  const DWORD ui = GetCurrentThreadId();
  std::thread watcher([ui] {
    wait_for_input_to_close();
    PostThreadMessageW(ui, WM_QUIT, 0, 0);
  });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  watcher.join();
  DestroyWindow(window);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"hold-hotkey") == 0) return hold_hotkey();
  if (argc >= 3 && std::wcscmp(argv[1], L"window") == 0) return show_window(argv[2]);
  std::fprintf(stderr, "usage: wine_helper hold-hotkey | window <title>\n");
  return 2;
}
