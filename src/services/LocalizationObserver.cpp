/*
 * Stores a language choice, updates the cached state that L() reads, then has the shared observer
 * signal it on the main thread. The cache must change before refresh(), which derives the
 * effective language from it.
 */
#include "services/LocalizationObserver.h"

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "services/AppServices.h"
#include "services/LocalizationState.h"

namespace velmor {

LocalizationObserver& LocalizationObserver::shared() { return AppServices::current().shared<LocalizationObserver>(); }

LocalizationObserver::LocalizationObserver() : current(effectiveAppLanguage()) {}

void LocalizationObserver::setLanguage(AppLanguage language)
{
    defaults::set(QStringLiteral("app.language"), platform::Value(rawValue(language)));
    {
        LocalizationState& state = LocalizationState::shared();
        std::lock_guard guard(state.lock);
        state.chosen = language;
    }
    applyAppleLanguagesOverride();
    if (dispatch::isMainThread()) {
        shared().refresh();
    } else {
        dispatch::main().async([] {
            // The root may be gone when this runs; without the check, shared() would make
            // current() create a fallback root.
            if (AppServices::exists()) shared().refresh();
        });
    }
}

void LocalizationObserver::refresh()
{
    current = effectiveAppLanguage();
    emit languageChanged(current);
}

} // namespace velmor
