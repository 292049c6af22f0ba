/*
 * Converts a window's logical size to pixels and centres it, running one calculation for each
 * axis.
 */
#include "placement.hpp"

#include <algorithm>
#include <cmath>

namespace veilora::shell {
namespace {

int scaled(double logical, double scale) {
  return static_cast<int>(std::lround(logical * scale));
}

// The client extent along one axis, and where the outer extent starts.
void place(double size, double min_size, double scale, int area_start, int area_size, int frame, int& client,
           int& minimum, int& start) {
  minimum = scaled(min_size, scale);
  // The minimum is applied last, so it wins over the work area. At scale 1.5, size 800, area 1000
  // and frame 16, the client is min(1200, 984) = 984.
  client = std::max(minimum, std::min(scaled(std::max(size, min_size), scale), area_size - frame));
  // A window larger than the area makes the halved difference negative; the outer max then keeps
  // it at the area's start.
  start = std::max(area_start, area_start + (area_size - (client + frame)) / 2);
}

}  // namespace

FirstPlacement first_placement(double width, double height, double min_width, double min_height, double scale,
                               Area work_area, int frame_width, int frame_height) {
  FirstPlacement placement;
  place(width, min_width, scale, work_area.x, work_area.width, frame_width, placement.client_width,
        placement.min_width, placement.x);
  place(height, min_height, scale, work_area.y, work_area.height, frame_height, placement.client_height,
        placement.min_height, placement.y);
  return placement;
}

}  // namespace veilora::shell
