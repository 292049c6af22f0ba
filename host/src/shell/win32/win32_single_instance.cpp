#include "win32_single_instance.hpp"

#include <shellapi.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "shell/handoff.hpp"
#include "text.hpp"
#include "window_proc.hpp"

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

  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COPYDATA) return DefWindowProcW(hwnd, message, wparam, lparam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data && data->dwData <= 0xFFFFFFFFu) {
      const std::string_view payload(static_cast<const char*>(data->lpData), data->lpData ? data->cbData : 0);
      if (auto handed = shell::handoff::decode_payload(static_cast<std::uint32_t>(data->dwData), payload)) {
        if (handed->lock) {
          if (lock_callback) lock_callback(*app);
        } else if (callback) {
          callback(*app, handed->arguments, handed->working_folder);
        }
      }
    }
    return 1;
  }
};

SingleInstance::SingleInstance(HandoffNames names, HANDLE mutex) : names_(std::move(names)), mutex_(mutex) {}

MutexAnswer mutex_answer(bool made, DWORD error) {
  if (made) return error == ERROR_ALREADY_EXISTS ? MutexAnswer::another_copy : MutexAnswer::first_copy;
  // A copy of another integrity level made the mutex, and its security
  // grants this one less than the full access CreateMutexW asks for: the
  // mutex is there all the same.
  if (error == ERROR_ACCESS_DENIED) return MutexAnswer::another_copy;
  return MutexAnswer::cannot_tell;
}

MutexClaim claim_mutex(const std::wstring& name) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  const DWORD error = GetLastError();
  switch (mutex_answer(mutex != nullptr, error)) {
    case MutexAnswer::first_copy: return {mutex, false};
    case MutexAnswer::another_copy: {
      if (mutex) CloseHandle(mutex);
      return {nullptr, true};
    }
    case MutexAnswer::cannot_tell: break;
  }
  // Not made and not refused (the name is taken by an object of another
  // kind, say): the access a standard user has of a mutex still tells
  // whether one is there; else this copy goes on as the first.
  if (HANDLE existing = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())) {
    CloseHandle(existing);
    return {nullptr, true};
  }
  return {nullptr, false};
}

std::unique_ptr<SingleInstance> SingleInstance::claim(std::string_view identifier,
                                                      shell::HandoffRequest request) {
  HandoffNames names = handoff_names(identifier);
  const MutexClaim claimed = claim_mutex(names.mutex);
  if (claimed.another_copy) {
    const std::uint32_t kind = request == shell::HandoffRequest::Lock ? shell::handoff::LOCK_PAYLOAD_KIND
                                                                      : shell::handoff::PAYLOAD_KIND;
    (void)send_handoff(names, kind, own_handoff_payload());
    // Whatever became of the hand-off, a later copy ends here.
    std::exit(0);
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(names), claimed.held));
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
  window_class.lpfnWndProc = owned_window_proc<Receiver, &Receiver::handle>;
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
  // A later copy may run at a lower integrity level than this one (this one
  // elevated, that one not): the hand-off must pass the message filter.
  ChangeWindowMessageFilterEx(receiver_, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  return {};
}

}  // namespace veilora::shell::win32
