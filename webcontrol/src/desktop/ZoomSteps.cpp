#include "desktop/ZoomSteps.h"

namespace framix::desktop {
namespace {

// Repeated tenths are not exact in binary, and the view keeps its factor in single precision; a
// step landing within this of the minimum still counts.
constexpr double tolerance = 1e-4;

}  // namespace

double zoomedIn(double factor)
{
    return factor + zoomStep;
}

double zoomedOut(double factor)
{
    const double smaller = factor - zoomStep;
    return smaller < minimumZoom - tolerance ? factor : smaller;
}

}  // namespace framix::desktop
