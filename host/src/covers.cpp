/*
 * Keeps covers on the monitors the main window does not fill while the page is locked. Lock
 * reports, monitor changes and the cover-all option lead to Covers::lay_out, which asks
 * lay_out_covers, a function without state, what belongs where, then removes and creates covers to
 * match. Between calls main_ remembers the main window's monitor, so that its loss can be noticed.
 * lock_changed has to come first, since it stores the App that lay_out works with.
 */
#include "covers.hpp"

#include <algorithm>
#include <cmath>

#include "lock_policy.hpp"
#include "main_window.hpp"

namespace veilora {
namespace {

// `opacity` is the share of `over` in per cent, 0 to 100. With 0 over 255 at 90, the sum is 0 +
// 2550 + 50, and 2600 / 100 gives 26.
std::uint8_t blend(std::uint8_t over, std::uint8_t under, int opacity) {
  // Rounded to the nearest, as a compositor rounds.
  return static_cast<std::uint8_t>((over * opacity + under * (100 - opacity) + 50) / 100);
}

long long overlap(const shell::Rect& a, const shell::Rect& b) {
  const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  // Both sides must be positive: rectangles apart in both directions have two negative ones, whose
  // product would look like an overlap. Touching edges give 0.
  return w > 0 && h > 0 ? w * h : 0;
}

bool inside(const shell::Rect& inner, const shell::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool listed(const std::vector<shell::Monitor>& monitors, const shell::Rect& area) {
  return std::any_of(monitors.begin(), monitors.end(), [&](const auto& m) { return m.area == area; });
}

// Where the main window goes when its monitor has gone.
shell::Rect successor(const std::vector<shell::Monitor>& monitors, const shell::Rect& gone) {
  const shell::Monitor* pick = nullptr;
  long long best = 0;
  for (const auto& m : monitors) {
    // Strictly greater, so the first listed wins a tie and a monitor that shares nothing is not
    // picked here.
    if (const long long shared = overlap(m.area, gone); shared > best) best = shared, pick = &m;
  }
  if (!pick) {
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; });
    // front() needs a non-empty list; lay_out_covers returns early on an empty one.
    pick = primary != monitors.end() ? &*primary : &monitors.front();
  }
  return pick->area;
}

// A cover is drifted when anything a cover is has gone, shown included: no
// one but the program takes a cover down.
bool cover_drifted(const shell::WindowStates& states) {
  return !states.shown || lock_policy_drifted(states);
}

}  // namespace

shell::Rgb cover_colour(int opacity) {
  opacity = std::clamp(opacity, MIN_MASK_OPACITY, MAX_MASK_OPACITY);
  return {blend(MASK_COLOUR.red, PAGE_BACKGROUND.red, opacity),
          blend(MASK_COLOUR.green, PAGE_BACKGROUND.green, opacity),
          blend(MASK_COLOUR.blue, PAGE_BACKGROUND.blue, opacity)};
}

std::optional<int> mask_opacity_from(double reported) {
  // NaN and the infinities have no int value to convert to.
  if (!std::isfinite(reported)) return std::nullopt;
  const double rounded = std::floor(reported + 0.5);
  // Clamped while still a double, because casting a number beyond int's range is undefined.
  return static_cast<int>(std::clamp(rounded, double{MIN_MASK_OPACITY}, double{MAX_MASK_OPACITY}));
}

CoverLayout lay_out_covers(const std::vector<shell::Monitor>& monitors, std::optional<shell::Rect> main_was,
                           std::optional<shell::Rect> main_now, bool cover_all) {
  CoverLayout layout;
  if (monitors.empty()) return layout;
  // Tested first, wherever the window says it is now: only the loss of the remembered monitor asks
  // for a move.
  if (main_was && !listed(monitors, *main_was)) {
    layout.main = successor(monitors, *main_was);
    layout.main_moves = true;
  } else if (main_now && listed(monitors, *main_now)) {
    layout.main = main_now;
  } else {
    // The window is missing or its area is not listed: the remembered monitor stands, or none if
    // there was none.
    layout.main = main_was;
  }
  if (!layout.main || !cover_all) return layout;
  for (const auto& m : monitors) {
    // Leaves out the main window's own monitor and any that lies wholly within its area.
    if (inside(m.area, *layout.main)) continue;
    // Monitors that mirror each other report the same area and share one cover.
    if (std::find(layout.covers.begin(), layout.covers.end(), m.area) != layout.covers.end()) continue;
    layout.covers.push_back(m.area);
  }
  return layout;
}

Covers::Covers() = default;
Covers::~Covers() = default;

void Covers::set_cover_all_screens(bool on) {
  if (cover_all_ == on) return;
  cover_all_ = on;
  if (locked_) lay_out();
}

void Covers::lock_changed(shell::App& app, bool locked) {
  app_ = &app;
  if (!watching_) {
    // Without the facility the main window still covers its own monitor.
    watching_ = true;
    (void)app.watch_monitors([this](shell::App&) { monitors_changed(); });
  }
  locked_ = locked;
  if (locked) {
    lay_out();
  } else {
    take_down();
  }
}

void Covers::mask_opacity_changed(int opacity) {
  opacity = std::clamp(opacity, MIN_MASK_OPACITY, MAX_MASK_OPACITY);
  if (opacity == opacity_) return;
  opacity_ = opacity;
  for (auto& cover : covers_) (void)cover->set_colour(cover_colour(opacity_));
}

void Covers::monitors_changed() {
  if (locked_) lay_out();
}

void Covers::take_down() {
  // Dropping main_ as well lets the next lock start from the monitor the window is on by then.
  covers_.clear();
  main_.reset();
}

void Covers::lay_out() {
  if (!app_) return;
  shell::Window* window = app_->find_window(MAIN_WINDOW_LABEL);
  const std::optional<shell::Rect> now = window ? window->monitor_area() : std::nullopt;
  const CoverLayout layout = lay_out_covers(app_->monitors(), main_, now, cover_all_);
  // An empty monitor list gives no main, so the old one is kept and can be compared once monitors
  // are back.
  if (layout.main) main_ = layout.main;
  if (layout.main_moves && window) (void)window->set_fullscreen_monitor(*layout.main);

  // Covers of monitors that are gone go first, then the new ones come.
  std::erase_if(covers_, [&](const auto& cover) {
    return std::find(layout.covers.begin(), layout.covers.end(), cover->area()) == layout.covers.end();
  });
  for (const auto& area : layout.covers) {
    const bool covered =
        std::any_of(covers_.begin(), covers_.end(), [&](const auto& cover) { return cover->area() == area; });
    // A cover already on this area stays as it is, so repeated layouts do not stack a second one.
    if (covered) continue;
    auto made = app_->create_cover(
        area, cover_colour(opacity_),
        [this](shell::Cover& cover, const shell::WindowStates& states) { cover_reported(cover, states); });
    // A cover that could not be made is left out of covers_, so the next layout tries it again.
    if (made) covers_.push_back(std::move(*made));
  }
}

void Covers::cover_reported(shell::Cover& cover, const shell::WindowStates& states) {
  // The lock is checked here too, so a report arriving while unlocked does not bring a cover back.
  if (locked_ && cover_drifted(states)) (void)cover.cover_again();
}

}  // namespace veilora
