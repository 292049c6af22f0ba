#pragma once
// Starting at login: HKCU's Run value for the program, read as the system
// will act on it (an entry the user turned off in the start-up list is off).

#include "result.hpp"

namespace veilora::shell::win32 {

Result<bool> read_login_start();
// On: the Run value with this executable's quoted path. Off: the value goes.
Status write_login_start(bool on);

}  // namespace veilora::shell::win32
