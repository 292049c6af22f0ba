// The other monitors' covers on Windows: real cover windows made by the
// program's covers for two monitors given at the unit level (Wine reports
// one), held to what a cover is, and the display-change watch.
#include "win32_cover.hpp"

#include <gtest/gtest.h>

#include "covers.hpp"
#include "fake_webview2_support.hpp"
#include "lock_policy.hpp"
#include "unit/recording_shell.hpp"

namespace veilora::shell::win32 {
namespace {

const Rect LEFT{0, 0, 400, 300};
const Rect RIGHT{400, 0, 400, 300};

// The recording shell with two monitors of the test's and real covers.
class TwoMonitors : public testing::RecordingShell {
 public:
  std::vector<Monitor> monitors() override { return monitor_list; }
  Result<std::unique_ptr<Cover>> create_cover(const Rect& area, Rgb colour,
                                              CoverStatesHandler on_states) override {
    auto cover = Win32Cover::create(area, colour, std::move(on_states));
    if (!cover) return cover.error();
    made.push_back(cover->get());
    return std::unique_ptr<Cover>(std::move(*cover));
  }
  std::vector<Win32Cover*> made;
};

RECT rect_of(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

class Win32CoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.monitor_list = {{LEFT, true}, {RIGHT}};
    app_.add_window("main").monitor = LEFT;
    // A window of the program's that has the keyboard, as the main window does.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeiloraCoversTestWindow";
    RegisterClassW(&wc);
    focused_ = CreateWindowExW(0, wc.lpszClassName, L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300,
                               200, nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(focused_);
    fake::pump_until([&] { return GetForegroundWindow() == focused_; }, 5000);
  }
  void TearDown() override { DestroyWindow(focused_); }

  TwoMonitors app_;
  LockKeeper keeper_;
  HWND focused_ = nullptr;
};

TEST_F(Win32CoversTest, ALockPutsATopmostToolWindowOverTheOtherMonitorThatTakesNoFocus) {
  keeper_.covers.lock_changed(app_, true);
  ASSERT_EQ(app_.made.size(), 1u);
  HWND cover = app_.made[0]->hwnd();
  ASSERT_TRUE(fake::pump_until([&] { return app_.made[0]->read_states().always_on_top; }, 5000));
  const RECT r = rect_of(cover);
  EXPECT_EQ(r.left, RIGHT.x);
  EXPECT_EQ(r.top, RIGHT.y);
  EXPECT_EQ(r.right - r.left, RIGHT.width);
  EXPECT_EQ(r.bottom - r.top, RIGHT.height);
  EXPECT_TRUE(IsWindowVisible(cover));
  const LONG_PTR ex_style = GetWindowLongPtrW(cover, GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);  // no taskbar button
  EXPECT_TRUE(ex_style & WS_EX_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongPtrW(cover, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));
  EXPECT_EQ(GetForegroundWindow(), focused_);
  // Painted in the colour it was given: the mask over the page's background.
  const COLORREF expected = RGB(128, 134, 146);
  HDC screen = GetDC(nullptr);
  EXPECT_TRUE(
      fake::pump_until([&] { return GetPixel(screen, RIGHT.x + 100, RIGHT.y + 100) == expected; }, 5000))
      << std::hex << GetPixel(screen, RIGHT.x + 100, RIGHT.y + 100);
  ReleaseDC(nullptr, screen);
  // A click on it does not activate it either.
  EXPECT_EQ(SendMessageW(cover, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(focused_),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  keeper_.covers.lock_changed(app_, false);
  EXPECT_TRUE(keeper_.covers.count() == 0);
  EXPECT_FALSE(IsWindow(cover));
}

TEST_F(Win32CoversTest, ACoverThatLostTopmostOrItsPlaceIsPutBackWhileLocked) {
  keeper_.covers.lock_changed(app_, true);
  ASSERT_EQ(app_.made.size(), 1u);
  Win32Cover& cover = *app_.made[0];
  ASSERT_TRUE(fake::pump_until([&] { return cover.read_states().always_on_top; }, 5000));
  struct Case {
    const char* name;
    std::function<void()> take;
  };
  const Case cases[] = {
      {"topmost",
       [&] {
         SetWindowPos(cover.hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
       }},
      {"moved",
       [&] { SetWindowPos(cover.hwnd(), nullptr, 50, 50, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE); }},
      {"hidden", [&] { ShowWindow(cover.hwnd(), SW_HIDE); }},
      {"minimized", [&] { ShowWindow(cover.hwnd(), SW_SHOWMINNOACTIVE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.take();
    const WindowStates covering{true, false, true, true, true, true};
    EXPECT_TRUE(fake::pump_until([&] { return cover.read_states() == covering; }, 5000));
  }
  // A window manager may focus the cover it maps again; the keyboard comes
  // back to the main window.
  EXPECT_TRUE(fake::pump_until([&] { return GetForegroundWindow() == focused_; }, 5000));
}

TEST_F(Win32CoversTest, TheDisplayChangeMessageRelaysOutTheCovers) {
  // The program's own watch, reading the test's list.
  int changes = 0;
  auto watch = MonitorWatch::create(
      [&] {
        ++changes;
        keeper_.covers.monitors_changed();
      },
      [&] { return app_.monitor_list; });
  ASSERT_TRUE(watch);
  keeper_.covers.lock_changed(app_, true);
  ASSERT_EQ(keeper_.covers.count(), 1u);

  // A change that leaves the list as it was calls nobody.
  SendMessageW((*watch)->hwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 300));
  fake::pump_until([] { return false; }, 200);
  EXPECT_EQ(changes, 0);

  app_.monitor_list = {{LEFT, true}};
  // Windows sends it to every top-level window, perhaps more than once.
  SendMessageW((*watch)->hwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(400, 300));
  SendMessageW((*watch)->hwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(400, 300));
  EXPECT_TRUE(fake::pump_until([&] { return keeper_.covers.count() == 0; }, 5000));
  EXPECT_EQ(changes, 1);

  app_.monitor_list = {{LEFT, true}, {RIGHT}};
  SendMessageW((*watch)->hwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 300));
  EXPECT_TRUE(fake::pump_until([&] { return keeper_.covers.count() == 1; }, 5000));
  EXPECT_EQ(changes, 2);
}

TEST(Win32Monitors, TheSystemListsItsMonitorsWithOnePrimary) {
  const auto monitors = system_monitors();
  ASSERT_FALSE(monitors.empty());
  int primaries = 0;
  for (const auto& m : monitors) {
    primaries += m.primary ? 1 : 0;
    EXPECT_GT(m.area.width, 0);
    EXPECT_GT(m.area.height, 0);
  }
  EXPECT_EQ(primaries, 1);
}

}  // namespace
}  // namespace veilora::shell::win32
