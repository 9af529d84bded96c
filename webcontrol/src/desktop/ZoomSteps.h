// Zoom factors of the page: steps of a tenth, never below a readable minimum.
#pragma once

namespace framix::desktop {

constexpr double defaultZoom = 1.0;
constexpr double zoomStep = 0.1;
// Zooming out stops at 30 %: below that a page is no longer readable, and ten steps from 100 %
// would otherwise reach zero and then negative factors.
constexpr double minimumZoom = 0.3;

double zoomedIn(double factor);
// The factor one step smaller, or the factor unchanged when the step would go below the minimum.
double zoomedOut(double factor);

}  // namespace framix::desktop
