// A second Windows program for the end-to-end tests, run under wine:
//   hold-hotkey      takes Ctrl+Alt+L for itself, as another program may
//   window <title>   shows an ordinary window that takes the focus
//   topmost <title>  the same, top-most and as large as the screen, as a
//                    program that puts itself over everything may
// It writes "ready" (and what it found) on its standard output once it is,
// and ends when its standard input closes.
//   handoff <class> <title> <kind> <payload>
//                    sends one WM_COPYDATA of `kind` to the window named so,
//                    as a later copy of the program does, and writes
//                    "answer <n>" (or "no window") and ends
//   poke <class> <title> <change>
//                    changes the window named so from outside, as another
//                    program may: "notopmost", "minimize", "restore" or "move" (to
//                    100,100 at 400×300); writes "done" (or "no window")
//   zorder <class> <title>
//                    writes "top" when no visible top-most window of another
//                    program lies above the window named so where they
//                    overlap, else "below <title of the one above>"

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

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

// Says each press of a letter key it gets: "key <virtual key>".
LRESULT CALLBACK helper_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && wparam >= 'A' && wparam <= 'Z') {
    std::printf("key %u\n", static_cast<unsigned>(wparam));
    std::fflush(stdout);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

int show_window(const wchar_t* title, bool topmost = false) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = helper_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"veilora-test-helper";
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassW(&window_class);
  const int width = topmost ? GetSystemMetrics(SM_CXSCREEN) : 400;
  const int height = topmost ? GetSystemMetrics(SM_CYSCREEN) : 300;
  HWND window =
      CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, window_class.lpszClassName, title,
                      (topmost ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_VISIBLE, topmost ? 0 : 40,
                      topmost ? 0 : 60, width, height, nullptr, nullptr, window_class.hInstance, nullptr);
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

int hand_off(const wchar_t* window_class, const wchar_t* title, const wchar_t* kind, const wchar_t* payload) {
  HWND receiver = FindWindowW(window_class, title);
  if (!receiver) {
    std::printf("no window\n");
    return 1;
  }
  // The payload as UTF-8, '|' and the rest as typed.
  char bytes[1024];
  const int n = WideCharToMultiByte(CP_UTF8, 0, payload, -1, bytes, sizeof bytes, nullptr, nullptr);
  COPYDATASTRUCT data{};
  data.dwData = static_cast<ULONG_PTR>(std::wcstoul(kind, nullptr, 10));
  data.cbData = n > 0 ? static_cast<DWORD>(n - 1) : 0;
  data.lpData = bytes;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000,
                           &answer)) {
    std::printf("no answer\n");
    return 1;
  }
  std::printf("answer %llu\n", static_cast<unsigned long long>(answer));
  return 0;
}

int poke(const wchar_t* window_class, const wchar_t* title, const wchar_t* change) {
  HWND target = FindWindowW(window_class, title);
  if (!target) {
    std::printf("no window\n");
    return 1;
  }
  BOOL done = FALSE;
  if (std::wcscmp(change, L"notopmost") == 0) {
    done = SetWindowPos(target, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else if (std::wcscmp(change, L"minimize") == 0) {
    // What ShowWindow answers is whether the window was visible before.
    ShowWindow(target, SW_MINIMIZE);
    done = TRUE;
  } else if (std::wcscmp(change, L"restore") == 0) {
    ShowWindow(target, SW_RESTORE);
    done = TRUE;
  } else if (std::wcscmp(change, L"move") == 0) {
    done = SetWindowPos(target, nullptr, 100, 100, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (std::wcscmp(change, L"addtab") == 0) {
    // What a taskbar that started anew does: every window gets its button.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ITaskbarList* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                   reinterpret_cast<void**>(&list)))) {
      done = SUCCEEDED(list->HrInit()) && SUCCEEDED(list->AddTab(target));
      list->Release();
    }
    CoUninitialize();
  } else if (std::wcscmp(change, L"taskbar-created") == 0) {
    // Explorer's broadcast once its taskbar is up again.
    SendMessageW(target, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    done = TRUE;
  }
  if (done) {
    std::printf("done\n");
  } else {
    std::printf("failed %lu\n", GetLastError());
  }
  return done ? 0 : 1;
}

int zorder(const wchar_t* window_class, const wchar_t* title) {
  HWND target = FindWindowW(window_class, title);
  if (!target) {
    std::printf("no window\n");
    return 1;
  }
  DWORD owner = 0;
  GetWindowThreadProcessId(target, &owner);
  RECT ours{};
  GetWindowRect(target, &ours);
  for (HWND w = GetWindow(target, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    DWORD other = 0;
    GetWindowThreadProcessId(w, &other);
    RECT theirs{}, both{};
    if (other == owner || !IsWindowVisible(w) || !(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) ||
        !GetWindowRect(w, &theirs) || !IntersectRect(&both, &ours, &theirs)) {
      continue;
    }
    wchar_t name[128] = {};
    GetWindowTextW(w, name, 127);
    std::printf("below %ls\n", name);
    return 0;
  }
  std::printf("top\n");
  return 0;
}

// Sends `message` with `wparam` (both decimal) to the window of the class, as
// the system sends its broadcasts; prints the answer once it is handled.
int send(const wchar_t* window_class, const wchar_t* message, const wchar_t* wparam) {
  HWND target = FindWindowW(window_class, nullptr);
  if (!target) {
    std::printf("no window\n");
    return 1;
  }
  const LRESULT answer = SendMessageW(target, static_cast<UINT>(std::wcstoul(message, nullptr, 10)),
                                      static_cast<WPARAM>(std::wcstoul(wparam, nullptr, 10)), 0);
  std::printf("answer %lld\n", static_cast<long long>(answer));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"hold-hotkey") == 0) return hold_hotkey();
  if (argc >= 3 && std::wcscmp(argv[1], L"window") == 0) return show_window(argv[2]);
  if (argc >= 3 && std::wcscmp(argv[1], L"topmost") == 0) return show_window(argv[2], true);
  if (argc >= 5 && std::wcscmp(argv[1], L"poke") == 0) return poke(argv[2], argv[3], argv[4]);
  if (argc >= 4 && std::wcscmp(argv[1], L"zorder") == 0) return zorder(argv[2], argv[3]);
  if (argc >= 5 && std::wcscmp(argv[1], L"send") == 0) return send(argv[2], argv[3], argv[4]);
  if (argc >= 6 && std::wcscmp(argv[1], L"handoff") == 0) return hand_off(argv[2], argv[3], argv[4], argv[5]);
  std::fprintf(
      stderr,
      "usage: wine_helper hold-hotkey | window <title> | topmost <title> | handoff <class> <title> <kind> <payload>"
      " | poke <class> <title> notopmost|minimize|restore|move|addtab|taskbar-created | zorder <class> <title>\n");
  return 2;
}
