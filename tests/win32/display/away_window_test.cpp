// The Windows window of the guard while away, under wine: the system's
// suspend and session messages sent to it.
#include "shell/win32/away_window.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <wtsapi32.h>

#include <string>

#include "unit/recording_shell.hpp"

namespace veilora::shell::win32 {
namespace {

// Sends the power and session messages straight to the away window and counts which of them reach
// the program's handlers. SetUp makes a window of a test class name and installs a sleep and a
// lock handler; a test sets ready_at_once first to choose whether the sleep handler answers inside
// the call or leaves its answer in pending_ready. shell is declared before away, so the window is
// destroyed first.
class AwayWindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto made = AwayWindow::create(shell, GetModuleHandleW(nullptr), L"veilora-test-away");
    ASSERT_TRUE(made.ok()) << made.error().message;
    away = std::move(*made);
    shell::SystemEvents events;
    events.on_sleep = [this](shell::App&, std::function<void()> ready) {
      ++sleeps;
      if (ready_at_once) ready();
      pending_ready = std::move(ready);
    };
    events.on_session_lock = [this](shell::App&) { ++locks; };
    away->set_system_events(std::move(events));
  }

  testing::RecordingShell shell;
  std::unique_ptr<AwayWindow> away;
  int sleeps = 0, locks = 0;
  bool ready_at_once = true;
  bool readied = false;
  std::function<void()> pending_ready;
};

TEST_F(AwayWindowTest, OnlyTheSuspendAndTheSessionLockAreTold) {
  struct Case {
    UINT message;
    WPARAM wparam;
    int sleeps, locks;
  };
  const Case cases[] = {
      {WM_POWERBROADCAST, PBT_APMSUSPEND, 1, 0},
      {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, 0},
      {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, 0},
      {WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0, 0},
      {WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0, 1},
      {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0, 0},
      {WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 0, 0},
  };
  for (const auto& c : cases) {
    // The counters are cleared because the cases share one window: a resume after the suspend must
    // read 0, not 1.
    sleeps = locks = 0;
    SendMessageW(away->window(), c.message, c.wparam, 0);
    EXPECT_EQ(sleeps, c.sleeps) << c.message << " " << c.wparam;
    EXPECT_EQ(locks, c.locks) << c.message << " " << c.wparam;
  }
  // Found by its class, as another program's message would find it.
  EXPECT_EQ(FindWindowW(L"veilora-test-away", nullptr), away->window());
}

TEST_F(AwayWindowTest, TheSuspendMessageIsAnsweredOnlyOnceTheProgramIsReady) {
  ready_at_once = false;
  // Ready a moment later, from a message the waiting suspend serves.
  static AwayWindowTest* self = nullptr;
  self = this;
  // The callback has no captures, so it reaches the fixture through self. It is due 50 ms later,
  // and can run before the send returns only if the window serves messages while it waits.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    if (self->pending_ready) self->pending_ready();
    self->readied = true;
  });
  SendMessageW(away->window(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(sleeps, 1);
  EXPECT_TRUE(readied) << "the answer came after the program said it was ready";
}

}  // namespace
}  // namespace veilora::shell::win32
