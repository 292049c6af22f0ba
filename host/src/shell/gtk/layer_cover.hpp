#pragma once
// A cover on a native Wayland display: an overlay-layer surface over the
// whole of one output, in one colour, that never takes the keyboard.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

// GDK's monitor whose area is `area`, or nullptr.
GdkMonitor* monitor_with_area(GdkDisplay* display, const Rect& area);

class LayerCover final : public Cover {
 public:
  static Result<std::unique_ptr<LayerCover>> create(const Rect& area, Rgb colour,
                                                    CoverStatesHandler on_states);
  ~LayerCover() override;
  LayerCover(const LayerCover&) = delete;
  LayerCover& operator=(const LayerCover&) = delete;

  const Rect& area() const override { return area_; }
  Status set_colour(Rgb colour) override;
  // A surface the compositor closed is made anew; a shown one is left.
  Status cover_again() override;

 private:
  LayerCover(const Rect& area, Rgb colour, CoverStatesHandler on_states)
      : area_(area), colour_(colour), on_states_(std::move(on_states)) {}
  Status build();
  void drop();
  void report_states();

  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_mapping(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEvent*, gpointer);

  Rect area_;
  Rgb colour_;
  CoverStatesHandler on_states_;
  GtkWidget* window_ = nullptr;
  bool closed_ = false;  // by the compositor
  std::optional<WindowStates> reported_;
};

}  // namespace veilora::shell::gtk
