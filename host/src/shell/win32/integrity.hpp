#pragma once
// Integrity levels, as far as keyboard input goes: the system drops input a
// process makes (SendInput) while the foreground window belongs to a process
// of a higher level, such as an elevated program seen from a standard one.

#include <windows.h>

#include <optional>

namespace veilora::shell::win32 {

// The integrity level (its RID, e.g. SECURITY_MANDATORY_MEDIUM_RID) of this
// process; nothing when it cannot be read.
std::optional<DWORD> own_integrity_level();
// The level of the process that owns `window`; nothing when it cannot be
// read (a process of a higher level does not let a lower one look).
std::optional<DWORD> window_integrity_level(HWND window);

// Whether input this process makes reaches the foreground window of a
// process with `foreground` level. Unknown levels: this process's own
// unknown means a system without levels (try); the foreground's unknown
// means it would not let this one see (do not).
bool input_reaches_foreground(std::optional<DWORD> own, std::optional<DWORD> foreground);

}  // namespace veilora::shell::win32
