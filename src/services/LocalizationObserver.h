#pragma once
#include "services/AppLanguage.h"

#include <QObject>

namespace velmor {

// Views watch this to re-render when the interface language changes. `language` is the effective
// language (never system). One shared instance; main thread.
class LocalizationObserver : public QObject {
    Q_OBJECT
public:
    static LocalizationObserver& shared();
    LocalizationObserver();

    AppLanguage language() const { return current; }

    // The one way to change the language: stores it, applies it to "AppleLanguages" and refreshes
    // the observers (at once on main, on the next main turn from elsewhere). Any thread.
    static void setLanguage(AppLanguage language);
    // Re-publishes the effective language; signals even when it stays the same.
    void refresh();

signals:
    void languageChanged(velmor::AppLanguage language);

private:
    AppLanguage current;
};

} // namespace velmor
