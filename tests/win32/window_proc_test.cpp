// A window's messages reach the object that owns it from the first one on,
// and none reaches it once the window is gone or the owner let go.
#include "window_proc.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace veilora::shell::win32 {
namespace {

constexpr UINT PING = WM_APP + 7;

struct Owner {
  std::vector<UINT> heard;
  HWND first_hwnd = nullptr;
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!first_hwnd) first_hwnd = hwnd;
    heard.push_back(message);
    if (message == PING) return 42;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  bool heard_message(UINT message) const {
    for (UINT m : heard)
      if (m == message) return true;
    return false;
  }
};

HWND make_window(Owner* owner) {
  static const wchar_t* CLASS = L"VeiloraOwnedWindowTest";
  WNDCLASSW wc{};
  wc.lpfnWndProc = owned_window_proc<Owner, &Owner::handle>;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = CLASS;
  RegisterClassW(&wc);
  // Message-only: no display needed, and the same procedure as any window.
  return CreateWindowExW(0, CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, owner);
}

TEST(OwnedWindowProc, TheOwnerHearsEveryMessageFromCreationToDestruction) {
  Owner owner;
  HWND hwnd = make_window(&owner);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_FALSE(owner.heard.empty());
  EXPECT_EQ(owner.heard.front(), static_cast<UINT>(WM_NCCREATE)) << "the first message of all";
  EXPECT_EQ(owner.first_hwnd, hwnd);
  EXPECT_TRUE(owner.heard_message(WM_CREATE));
  EXPECT_EQ(SendMessageW(hwnd, PING, 0, 0), 42) << "the owner's answer is the window's";
  DestroyWindow(hwnd);
  EXPECT_EQ(owner.heard.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST(OwnedWindowProc, AnOwnerThatLetGoHearsNothingMore) {
  Owner owner;
  HWND hwnd = make_window(&owner);
  ASSERT_NE(hwnd, nullptr);
  forget_owner(hwnd);
  const size_t before = owner.heard.size();
  EXPECT_EQ(SendMessageW(hwnd, PING, 0, 0), 0) << "DefWindowProcW answers";
  DestroyWindow(hwnd);
  EXPECT_EQ(owner.heard.size(), before);
}

}  // namespace
}  // namespace veilora::shell::win32
