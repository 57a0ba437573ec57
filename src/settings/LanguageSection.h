#pragma once
#include "services/AppLanguage.h"

#include <QStringList>

namespace velmor {

// The language settings: every language's display name in picker order, and the choice, which goes
// through LocalizationObserver::setLanguage. Main thread.
//
// FIXME: this is the section's outline; its view comes with the settings panes.
class LanguageSection {
public:
    static QStringList displayNames();
    static void choose(AppLanguage language);
};

} // namespace velmor
