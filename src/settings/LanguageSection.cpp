#include "settings/LanguageSection.h"

#include "services/LocalizationObserver.h"

namespace velmor {

QStringList LanguageSection::displayNames()
{
    QStringList names;
    for (AppLanguage language : allAppLanguages()) names << displayName(language);
    return names;
}

void LanguageSection::choose(AppLanguage language) { LocalizationObserver::setLanguage(language); }

} // namespace velmor
