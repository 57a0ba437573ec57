#include "main-window/RouterIgnoredAppsPicker.h"

#include "main-window/AppRouter.h"

#include <memory>

namespace velmor {

bool RouterIgnoredAppsPicker::isPresented() const { return router.ignoredAppsPickerPresented(); }

void RouterIgnoredAppsPicker::setPresented(bool presented) { router.setIgnoredAppsPickerPresented(presented); }

void RouterIgnoredAppsPicker::observe(QObject* context, std::function<void(bool presented)> changed)
{
    // The router signals any change of its properties; only this flag's changes are passed on.
    auto last = std::make_shared<bool>(router.ignoredAppsPickerPresented());
    QObject::connect(&router, &AppRouter::changed, context, [&r = router, last, changed = std::move(changed)] {
        const bool now = r.ignoredAppsPickerPresented();
        if (now == *last) return;
        *last = now;
        changed(now);
    });
}

} // namespace velmor
