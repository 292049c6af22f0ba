#pragma once
// The monitors as Windows has them (EnumDisplayMonitors), and the cover
// windows over them.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/shell.hpp"

namespace veilora::shell::win32 {

// Every display monitor, its rectangle and whether it is the primary one.
std::vector<Monitor> system_monitors();

// The rectangle of the monitor nearest `window`.
std::optional<Rect> monitor_area_of(HWND window);

// Calls a handler after the displays changed (WM_DISPLAYCHANGE, which
// Windows sends to top-level windows only: this one is never shown) and the
// monitor list with them. The list is read through `read`.
class MonitorWatch {
 public:
  using Reader = std::function<std::vector<Monitor>()>;
  static Result<std::unique_ptr<MonitorWatch>> create(std::function<void()> changed,
                                                      Reader read = system_monitors);
  ~MonitorWatch();
  MonitorWatch(const MonitorWatch&) = delete;
  MonitorWatch& operator=(const MonitorWatch&) = delete;

  HWND hwnd() const { return hwnd_; }

 private:
  MonitorWatch(std::function<void()> changed, Reader read);
  void reread();
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  std::function<void()> changed_;
  Reader read_;
  std::vector<Monitor> last_;
  HWND hwnd_ = nullptr;
  bool pending_ = false;
};

class Win32Cover final : public Cover {
 public:
  static Result<std::unique_ptr<Win32Cover>> create(const Rect& area, Rgb colour,
                                                    CoverStatesHandler on_states);
  ~Win32Cover() override;

  const Rect& area() const override { return area_; }
  Status set_colour(Rgb colour) override;
  Status cover_again() override;

  HWND hwnd() const { return hwnd_; }
  WindowStates read_states() const;

 private:
  Win32Cover(const Rect& area, Rgb colour, CoverStatesHandler on_states);
  void report_states();
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  Rect area_;
  Rgb colour_;
  CoverStatesHandler on_states_;
  HWND hwnd_ = nullptr;
  std::optional<WindowStates> reported_;
  bool report_posted_ = false;
};

}  // namespace veilora::shell::win32
