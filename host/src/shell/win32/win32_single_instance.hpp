#pragma once
// One running copy per logon session: a named mutex held by the running copy
// and a receiver window that takes the hand-off (WM_COPYDATA) from a later
// copy, both named by handoff_names.hpp. The payload is the shared hand-off
// codec (shell/handoff.hpp).
//
// Only a copy of the same logon session reaches the receiver: the mutex
// lives in the session's own namespace, and FindWindowW and window messages
// do not cross sessions (nor desktops).

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "handoff_names.hpp"
#include "shell/shell.hpp"

namespace veilora::shell::win32 {

// What a later copy found.
enum class HandoffOutcome { Delivered, NoReceiver, NotTaken };

// The later copy's half: looks for the receiver (at most RECEIVER_LOOKUPS
// times, LOOKUP_PAUSE apart), lets its process take the foreground and sends
// `payload` as `kind`, waiting at most ANSWER_TIMEOUT.
HandoffOutcome send_handoff(const HandoffNames& names, std::uint32_t kind, std::string_view payload);

// This process's working folder and command-line arguments as the hand-off
// payload.
std::string own_handoff_payload();

// What creating the named mutex says about a copy already running.
enum class MutexAnswer { first_copy, another_copy, cannot_tell };
// `made`: CreateMutexW gave a handle; `error`: GetLastError() after it.
MutexAnswer mutex_answer(bool made, DWORD error);

struct MutexClaim {
  HANDLE held = nullptr;  // this copy's, when it is the first
  bool another_copy = false;
};
// Creates (and holds) the mutex `name`, or finds that another copy holds it,
// whatever that copy's integrity level.
MutexClaim claim_mutex(const std::wstring& name);

class SingleInstance {
 public:
  // In the first copy: the mutex, held until the process ends. In a later
  // copy: hands off to the running copy and ends the process with status 0.
  // `request` is what a later copy hands off.
  static std::unique_ptr<SingleInstance> claim(std::string_view identifier,
                                               shell::HandoffRequest request = shell::HandoffRequest::Show);
  ~SingleInstance();

  // Makes the receiver window on the calling (UI) thread; hand-offs then
  // reach `callback` (lock requests `lock_callback`) whenever that thread
  // dispatches messages.
  Status listen(shell::App& app, shell::HandoffCallback callback,
                shell::LockRequestCallback lock_callback = {});

 private:
  struct Receiver;
  SingleInstance(HandoffNames names, HANDLE mutex);

  HandoffNames names_;
  HANDLE mutex_ = nullptr;
  HWND receiver_ = nullptr;
  std::unique_ptr<Receiver> receiver_data_;
};

}  // namespace veilora::shell::win32
