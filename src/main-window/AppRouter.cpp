/*
 * Holds the presentation state behind setters that store a new value first and signal afterwards,
 * so a listener reads the new state.
 */
#include "main-window/AppRouter.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"

namespace velmor {

namespace {
// Answers whether the field changed, which decides the signal.
template <class T>
bool assign(T& field, const T& value)
{
    VELMOR_CHECK(dispatch::isMainThread(), return false);
    if (field == value) return false;
    field = value;
    return true;
}
} // namespace

void AppRouter::setOverlay(std::optional<LauncherOverlay> overlay)
{
    if (assign(overlayValue, overlay)) emit changed();
}

void AppRouter::setAddAppRoute(std::optional<AddAppRoute> route)
{
    // Routes compare by identifier, so an edit route for the bundle already open is not stored,
    // even with a different record.
    if (assign(addAppRouteValue, route)) emit changed();
}

void AppRouter::setBatchAddPresented(bool presented)
{
    if (assign(batchAdd, presented)) emit changed();
}

void AppRouter::setAppPickerPresented(bool presented)
{
    if (assign(appPicker, presented)) emit changed();
}

void AppRouter::setIgnoredAppsPickerPresented(bool presented)
{
    if (assign(ignoredAppsPicker, presented)) emit changed();
}

} // namespace velmor
