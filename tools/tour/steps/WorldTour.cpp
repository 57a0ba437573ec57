// The tour's first picture: the demo world's displays, Spaces and windows as the simulation holds
// them, before anything of the system is on screen.

#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "tour/WorldLayoutView.h"

namespace velmor::tour {

namespace {

const TourStepRegistrar worldStep(100, QStringLiteral("world"), [](TourContext& tour) {
    WorldLayoutView view(WorldLayoutView::layoutOf(tour.desktop()));
    tour.saveScreenshot(view, QStringLiteral("world"));
});

} // namespace

} // namespace velmor::tour
