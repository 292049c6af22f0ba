#pragma once
// Where a new window goes, the same on every backend: its client area at the
// monitor's scale, held to the work area (but never below its minimum), and
// its outer rectangle centred in the work area, never above or left of it,
// so the title bar stays on the screen.

namespace veilora::shell {

// A rectangle in the backend's pixels (physical, or the toolkit's units).
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct FirstPlacement {
  int client_width = 0;
  int client_height = 0;
  int min_width = 0;  // the minimum client size at this scale
  int min_height = 0;
  int x = 0;  // the outer rectangle's top-left corner
  int y = 0;
};

// `width` × `height` and the minimum are logical sizes (as WindowConfig has
// them); `scale` turns them into the pixels of `work_area`; the frame adds
// `frame_width` × `frame_height` around the client area.
FirstPlacement first_placement(double width, double height, double min_width, double min_height, double scale,
                               Area work_area, int frame_width, int frame_height);

}  // namespace veilora::shell
