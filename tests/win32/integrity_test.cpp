// When the focus step's own key press would be dropped: the foreground
// window belongs to a program of a higher integrity level, or of one this
// program may not look at.
#include "integrity.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace veilora::shell::win32 {
namespace {

TEST(IntegrityLevel, InputReachesOnlyAForegroundOfTheSameOrALowerLevel) {
  constexpr DWORD LOW = SECURITY_MANDATORY_LOW_RID, MEDIUM = SECURITY_MANDATORY_MEDIUM_RID,
                  HIGH = SECURITY_MANDATORY_HIGH_RID, SYSTEM = SECURITY_MANDATORY_SYSTEM_RID;
  struct Case {
    std::optional<DWORD> own, foreground;
    bool reaches;
    const char* what;
  };
  const Case cases[] = {
      {MEDIUM, MEDIUM, true, "a program like this one"},
      {MEDIUM, LOW, true, "a sandboxed program"},
      {HIGH, MEDIUM, true, "this one elevated, Explorer in front"},
      {MEDIUM, HIGH, false, "an elevated program in front"},
      {MEDIUM, SYSTEM, false, "the secure desktop's or a service's window"},
      {MEDIUM, std::nullopt, false, "a program that does not let this one look"},
      {std::nullopt, HIGH, true, "a system without levels"},
  };
  for (const auto& c : cases) EXPECT_EQ(input_reaches_foreground(c.own, c.foreground), c.reaches) << c.what;
}

TEST(IntegrityLevel, AWindowOfThisProcessHasThisProcesssLevel) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VeiloraIntegrityTest";
  RegisterClassW(&wc);
  HWND window =
      CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window_integrity_level(window), own_integrity_level());
  DestroyWindow(window);
  EXPECT_FALSE(window_integrity_level(nullptr).has_value());
}

}  // namespace
}  // namespace veilora::shell::win32
