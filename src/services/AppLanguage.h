#pragma once
// The interface language the user chose, and how the choice "system" resolves. The stored setting
// is "app.language" (the raw value); the chosen language is read once and then changes only through
// LocalizationObserver::setLanguage. Any thread.

#include <QString>

#include <optional>
#include <vector>

namespace velmor {

enum class AppLanguage { system, zhHans, zhHant, en, fr, ru, es, ar, ko, ja };

QString rawValue(AppLanguage language);
// Exact and case-sensitive; anything else is no language.
std::optional<AppLanguage> appLanguageFromRaw(const QString& raw);
// Every case, in picker order.
const std::vector<AppLanguage>& allAppLanguages();
// The picker's name: only "system" is translated, the others are shown in their own language.
QString displayName(AppLanguage language);

// The chosen language (may be system): read from the defaults on first use, then cached.
AppLanguage currentAppLanguage();
// A concrete language for the system choice, from the preferred languages, worked out at every call.
AppLanguage resolvedSystemLanguage();
// The chosen language, or what the system choice resolves to (never system).
AppLanguage effectiveAppLanguage();
bool isRightToLeft();
// Writes "AppleLanguages" = [chosen, "en"], or removes it while the choice is system.
void applyAppleLanguagesOverride();

} // namespace velmor
