#pragma once

class QImage;

namespace demohost {

// The share (0 to 1) of an image's pixels that differ clearly from its most
// frequent colour, the background: how much a screenshot shows.
double foregroundShare(const QImage& image);

// The share (0 to 1) of an image's pixels in the laser scan's light cyan on a
// white map: green and blue near full, red clearly below them.
double laserShare(const QImage& image);

} // namespace demohost
