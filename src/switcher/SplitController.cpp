/*
 * Manages the split part's lifetime through a shared handle, clears what one session must not pass
 * to the next, and puts popups in place for tests.
 */
#include "switcher/SplitController.h"

#include "split/RadialSplitSelection.h"
#include "split/SplitLayoutSelection.h"

namespace velmor {

SplitController::SplitController(SplitHost& host)
    : host(host), self(std::make_shared<SplitController*>(this))
{
}

// Nulls the pointer as well as dropping this share of it: a copy locked elsewhere keeps the handle
// alive, and reading it then gives null, not a destroyed part.
SplitController::~SplitController() { *self = nullptr; }

// Leaves panels, selections and radialCenter untouched; taking open popups down is
// closeSplitLayoutPopup's work.
void SplitController::resetForNextSession()
{
    splitLayoutConfirmed = false;
    pendingSplitTargetScreen.reset();
    radialScaleWidth = 1.0;
    radialScaleHeight = 1.0;
    radialDragOffset.reset();
}

void SplitController::setLayoutPopupForTesting(std::unique_ptr<screens::Panel> panel,
                                               std::shared_ptr<SplitLayoutSelection> selection)
{
    splitLayoutWindow = std::move(panel);
    splitLayoutSelection = std::move(selection);
}

void SplitController::setRadialPopupForTesting(std::unique_ptr<screens::Panel> panel,
                                               std::optional<platform::ScreenPoint> center,
                                               std::shared_ptr<RadialSplitSelection> selection)
{
    radialPopupPanel = std::move(panel);
    radialCenter = center;
    radialScaleWidth = radialScaleHeight = 1.0;
    radialDragOffset.reset();
    radialSelection = std::move(selection);
    splitLayoutConfirmed = false;
}

} // namespace velmor
