#include "win32_single_instance.hpp"

#include <shellapi.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "shell/handoff.hpp"
#include "text.hpp"

namespace veilora::shell::win32 {

HandoffOutcome send_handoff(const HandoffNames& names, std::uint32_t kind, std::string_view payload) {
  HWND receiver = nullptr;
  for (int lookup = 0; lookup < shell::handoff::RECEIVER_LOOKUPS; ++lookup) {
    receiver = FindWindowW(names.receiver_class.c_str(), names.receiver_title.c_str());
    if (receiver) break;
    std::this_thread::sleep_for(shell::handoff::LOOKUP_PAUSE);
  }
  if (!receiver) return HandoffOutcome::NoReceiver;

  // The running copy brings its window to the front while handling the
  // message; this copy, just started by the user, may hand it that right.
  DWORD process = 0;
  GetWindowThreadProcessId(receiver, &process);
  if (process != 0) AllowSetForegroundWindow(process);

  COPYDATASTRUCT data{};
  data.dwData = kind;
  data.cbData = static_cast<DWORD>(payload.size());
  data.lpData = const_cast<char*>(payload.data());
  DWORD_PTR answer = 0;
  const LRESULT sent =
      SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                          static_cast<UINT>(shell::handoff::ANSWER_TIMEOUT.count()), &answer);
  return sent ? HandoffOutcome::Delivered : HandoffOutcome::NotTaken;
}

std::string own_handoff_payload() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (n == 0) {
      folder.clear();
      break;
    }
    if (n < folder.size()) {
      folder.resize(n);
      break;
    }
    folder.resize(n);
  }
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments.push_back(narrow_replacing(argv[i]));
    LocalFree(argv);
  }
  return shell::handoff::encode_payload(narrow_replacing(folder), arguments);
}

struct SingleInstance::Receiver {
  shell::App* app = nullptr;
  shell::HandoffCallback callback;
  shell::LockRequestCallback lock_callback;
};

SingleInstance::SingleInstance(HandoffNames names, HANDLE mutex) : names_(std::move(names)), mutex_(mutex) {}

std::unique_ptr<SingleInstance> SingleInstance::claim(std::string_view identifier,
                                                      shell::HandoffRequest request) {
  HandoffNames names = handoff_names(identifier);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
  const DWORD error = GetLastError();
  if (mutex && error == ERROR_ALREADY_EXISTS) {
    const std::uint32_t kind = request == shell::HandoffRequest::Lock ? shell::handoff::LOCK_PAYLOAD_KIND
                                                                      : shell::handoff::PAYLOAD_KIND;
    (void)send_handoff(names, kind, own_handoff_payload());
    // Whatever became of the hand-off, a later copy ends here.
    std::exit(0);
  }
  // A mutex that cannot be made at all: this copy goes on as the first.
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(names), mutex));
}

SingleInstance::~SingleInstance() {
  if (receiver_) DestroyWindow(receiver_);
  if (mutex_) CloseHandle(mutex_);
}

Status SingleInstance::listen(shell::App& app, shell::HandoffCallback callback,
                              shell::LockRequestCallback lock_callback) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = receiver_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = names_.receiver_class.c_str();
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return make_error(describe_last_error("registering the receiver window class"));
  }
  receiver_data_ = std::make_unique<Receiver>(Receiver{&app, std::move(callback), std::move(lock_callback)});
  // Never activated, never drawn, no taskbar button; top-level so that
  // FindWindowW finds it.
  receiver_ =
      CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                      names_.receiver_class.c_str(), names_.receiver_title.c_str(), WS_POPUP | WS_VISIBLE, 0,
                      0, 0, 0, nullptr, nullptr, instance, receiver_data_.get());
  if (!receiver_) {
    receiver_data_.reset();
    return make_error(describe_last_error("creating the receiver window"));
  }
  return {};
}

LRESULT CALLBACK SingleInstance::receiver_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
    case WM_COPYDATA: {
      auto* receiver = reinterpret_cast<Receiver*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (receiver && data && data->dwData <= 0xFFFFFFFFu) {
        const std::string_view payload(static_cast<const char*>(data->lpData),
                                       data->lpData ? data->cbData : 0);
        if (auto handed = shell::handoff::decode_payload(static_cast<std::uint32_t>(data->dwData), payload)) {
          if (handed->lock) {
            if (receiver->lock_callback) receiver->lock_callback(*receiver->app);
          } else if (receiver->callback) {
            receiver->callback(*receiver->app, handed->arguments, handed->working_folder);
          }
        }
      }
      return 1;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace veilora::shell::win32
