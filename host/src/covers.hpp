#pragma once
// Every screen covered while locked: the main window covers its own monitor,
// a cover window of the program's own each of the others. Which monitors get
// a cover, which one is the main window's, and what happens when monitors
// come and go is decided here; the backends only report monitors and make
// the covers.

#include <memory>
#include <optional>
#include <vector>

#include "shell/shell.hpp"

namespace veilora {

// The page's mask (its colour token) and the background under it.
inline constexpr shell::Rgb MASK_COLOUR{52, 60, 78};
inline constexpr shell::Rgb PAGE_BACKGROUND{0xf2, 0xf4, 0xf7};
// The page's range of mask opacities, in per cent, and its first value.
inline constexpr int MIN_MASK_OPACITY = 50;
inline constexpr int MAX_MASK_OPACITY = 70;
inline constexpr int DEFAULT_MASK_OPACITY = 60;

// The mask at `opacity` per cent over the page's background, as the page
// shows it where nothing else is drawn. An opacity outside the page's range
// is brought into it.
shell::Rgb cover_colour(int opacity);

// A reported opacity as the page's range has it: rounded, then clamped; a
// value that is no finite number gives nothing.
std::optional<int> mask_opacity_from(double reported);

struct CoverLayout {
  // The monitor the main window covers; nothing when it cannot be told, and
  // then no monitor gets a cover (a cover over the main window would hide
  // the keypad).
  std::optional<shell::Rect> main;
  // The main window's monitor went away: it goes full screen on `main`.
  bool main_moves = false;
  std::vector<shell::Rect> covers;
};

// The rule. `main_was`: the monitor the main window was known to cover;
// `main_now`: the monitor nearest it now. While `main_was` is still there
// the main window follows `main_now` (the window manager may have moved it);
// when it is gone, the main window moves to the remaining monitor that
// shared most of its area, else the primary one, else the first. Every other
// monitor gets a cover when `cover_all`, except one lying wholly inside the
// main window's monitor (a mirror); two monitors on one area get one cover.
CoverLayout lay_out_covers(const std::vector<shell::Monitor>& monitors, std::optional<shell::Rect> main_was,
                           std::optional<shell::Rect> main_now, bool cover_all);

// The covers of the other monitors while the page is locked, held to what a
// cover is like the main window is held to the lock window policy. UI thread
// only.
class Covers {
 public:
  Covers();
  ~Covers();
  Covers(const Covers&) = delete;
  Covers& operator=(const Covers&) = delete;

  // The option "every screen covered": on by default; changes the covers at
  // once while locked.
  void set_cover_all_screens(bool on);
  bool cover_all_screens() const { return cover_all_; }

  // The page reported its lock state: covers go up on the lock, down on the
  // unlock. The first report starts watching the monitors of `app`, which
  // outlives this object.
  void lock_changed(shell::App& app, bool locked);
  // The page reported its mask opacity (per cent).
  void mask_opacity_changed(int opacity);
  // Monitors came, went or moved.
  void monitors_changed();

  std::size_t count() const { return covers_.size(); }

 private:
  void lay_out();
  void take_down();
  void cover_reported(shell::Cover& cover, const shell::WindowStates& states);

  shell::App* app_ = nullptr;
  bool watching_ = false;
  bool cover_all_ = true;
  bool locked_ = false;
  int opacity_ = DEFAULT_MASK_OPACITY;
  std::optional<shell::Rect> main_;
  std::vector<std::unique_ptr<shell::Cover>> covers_;
};

}  // namespace veilora
