#pragma once
// The main window: a top-level Win32 window whose client area holds the web
// view (Content). Sizes are logical pixels scaled by the window's monitor's
// DPI (the process is per-monitor-v2 aware).

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content.hpp"
#include "shell/shell.hpp"

namespace veilora::shell::win32 {

class Win32App;

// The DPI of `monitor` (96 is 100 %).
UINT monitor_dpi(HMONITOR monitor);
// The DPI `window` is shown at.
UINT window_dpi(HWND window);
// The outer size of a window with `style` whose client area is `width` ×
// `height` physical pixels at `dpi`.
SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi);
// Logical pixels to physical at `dpi`, rounded.
LONG scale(double logical, UINT dpi);

class Win32Window final : public shell::Window {
 public:
  static Result<std::unique_ptr<Win32Window>> create(Win32App& app, const shell::WindowConfig& config);
  ~Win32Window() override;

  const std::string& label() const override { return label_; }
  Status set_always_on_top(bool on) override;
  Status set_fullscreen(bool on) override;
  Status set_skip_taskbar(bool on) override;
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status minimize() override;
  Status focus() override;
  Status raise() override;
  Status set_all_desktops(bool on) override;
  Status move_to_current_desktop() override;
  Status eval(const std::string& script) override;
  Status dismiss_page_dialog() override;
  std::optional<shell::Rect> monitor_area() const override;
  Status set_fullscreen_monitor(const shell::Rect& area) override;
  Status eval_then(const std::string& script, std::function<void()> done) override;
  Status cover_until_painted(shell::Rgb colour, shell::CoverScope scope) override;

  HWND hwnd() const { return hwnd_; }
  // The states as they are now, read from the window.
  shell::WindowStates read_states() const;

 private:
  Win32Window(Win32App& app, const shell::WindowConfig& config);
  Status build(const shell::WindowConfig& config);
  void fit_content();
  bool covers_monitor() const;
  bool topmost_window_above() const;
  // Something that may change the states happened: they are read, and
  // StatesChanged sent if they differ from those last sent, once the
  // message loop is back.
  void states_may_have_changed();
  void report_states();
  bool in_view() const;
  void lift_cover_once_painted();
  void lift_cover();
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  Win32App& app_;
  std::string label_;
  double width_, height_, min_width_, min_height_;  // logical pixels
  HWND hwnd_ = nullptr;
  std::unique_ptr<Content> content_;

  bool fullscreen_ = false;
  std::optional<shell::Rect> fullscreen_monitor_;  // chosen for full screen, else the nearest
  WINDOWPLACEMENT saved_placement_{};
  LONG_PTR saved_frame_style_ = 0;  // WS_CAPTION | WS_THICKFRAME bits before full screen
  bool maximize_on_show_ = false;
  bool skip_taskbar_ = false;
  bool focus_on_activation_ = false;  // a focus request was refused
  UINT taskbar_created_ = 0;          // Explorer's broadcast when it (and its taskbar) starts anew
  bool all_desktops_ = false;         // as last asked: Windows cannot be asked
  std::optional<shell::WindowStates> reported_;
  bool report_posted_ = false;

  // The cover (see cover_until_painted): its colour, painted as the window's
  // background, and whether the page has been asked whether it has drawn.
  std::optional<shell::Rgb> cover_;
  bool cover_probing_ = false;
  unsigned cover_asks_ = 0;
  // Created hidden: shown by the first show(), or by a timer.
  bool show_pending_ = false;
  std::vector<HWINEVENTHOOK> hooks_;
};

}  // namespace veilora::shell::win32
