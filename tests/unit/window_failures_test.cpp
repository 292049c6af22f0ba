// Failed window operations written down: once per operation and reason until
// a new lock begins.
#include "window_failures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activation.hpp"
#include "recording_shell.hpp"

namespace veilora {
namespace {

TEST(WindowFailures, EachOperationAndReasonIsWrittenOnceUntilForgotten) {
  struct Note {
    const char* operation;
    const char* reason;  // nullptr: the operation succeeded; "": forget() instead
  };
  const std::vector<Note> notes = {
      {"focus", "refused by the window manager"},
      {"focus", "refused by the window manager"},  // the same again: nothing
      {"focus", nullptr},                          // success: nothing
      {"focus", "the window is gone"},             // another reason
      {"show", "refused by the window manager"},   // another operation
      {"", ""},                                    // a new lock
      {"focus", "refused by the window manager"},
  };
  WindowFailures failures;
  ::testing::internal::CaptureStderr();
  for (const Note& n : notes) {
    if (n.reason && !*n.reason) {
      failures.forget();
    } else {
      failures.note(n.operation, n.reason ? Status(make_error(n.reason)) : Status{});
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "window operation focus failed: refused by the window manager\n"
            "window operation focus failed: the window is gone\n"
            "window operation show failed: refused by the window manager\n"
            "window operation focus failed: refused by the window manager\n");
}

TEST(WindowFailures, ActivationWritesItsFailedStepsAndStillLocks) {
  window_failures().forget();
  testing::RecordingShell app;
  auto& window = app.add_window("main");
  window.failing = {"to_current_desktop", "focus", "dismiss_page_dialog", "eval"};
  ::testing::internal::CaptureStderr();
  lock_now(app);
  lock_now(app);
  // The trigger that cannot run brings the window forward at once.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "window operation dismiss page dialog failed: dismiss_page_dialog failed\n"
            "window operation lock trigger failed: eval (function(){var "
            "b=document.getElementById('btnLock'); if(b){b.click();}})(); failed\n"
            "window operation move to current desktop failed: to_current_desktop failed\n"
            "window operation focus failed: focus failed\n");
  EXPECT_EQ(app.log.size(), 14u);  // every step ran, both times
}

}  // namespace
}  // namespace veilora
