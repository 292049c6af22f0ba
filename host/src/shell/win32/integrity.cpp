#include "integrity.hpp"

#include <vector>

namespace veilora::shell::win32 {
namespace {

std::optional<DWORD> level_of(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  std::optional<DWORD> level;
  if (size >= sizeof(TOKEN_MANDATORY_LABEL)) {
    std::vector<unsigned char> buffer(size);
    auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data());
    if (GetTokenInformation(token, TokenIntegrityLevel, label, size, &size) && label->Label.Sid &&
        IsValidSid(label->Label.Sid)) {
      const UCHAR count = *GetSidSubAuthorityCount(label->Label.Sid);
      if (count > 0) level = *GetSidSubAuthority(label->Label.Sid, count - 1);
    }
  }
  CloseHandle(token);
  return level;
}

}  // namespace

std::optional<DWORD> own_integrity_level() {
  return level_of(GetCurrentProcess());
}

std::optional<DWORD> window_integrity_level(HWND window) {
  DWORD process_id = 0;
  if (!window || !GetWindowThreadProcessId(window, &process_id) || process_id == 0) return std::nullopt;
  if (process_id == GetCurrentProcessId()) return own_integrity_level();
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (!process) return std::nullopt;
  auto level = level_of(process);
  CloseHandle(process);
  return level;
}

bool input_reaches_foreground(std::optional<DWORD> own, std::optional<DWORD> foreground) {
  if (!own) return true;
  return foreground && *foreground <= *own;
}

}  // namespace veilora::shell::win32
