#pragma once
// The language card of the settings: one row, "界面语言", whose pop-up lists every interface
// language in picker order (only "跟随系统" is translated; the others name themselves). A pick
// shows at once (`selectedLanguage`) and goes through LocalizationObserver::setLanguage, which
// stores it, adjusts "AppleLanguages" and redraws every open view in the new language; the card
// never touches "app.language" itself. Built from the language in force. Main thread.

#include "services/AppLanguage.h"
#include "ui-kit/PreferenceCard.h"

#include <QStringList>

namespace velmor {

class SettingsControlRow;
class SettingsPopUpButton;

class LanguageSection : public PreferenceCard {
public:
    explicit LanguageSection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("语言与地区");
    static inline const QString kIcon = QStringLiteral("globe.fill");
    static QColor tint() { return QColor::fromRgbF(0.36f, 0.62f, 0.95f); }
    static inline const QString kRowId = QStringLiteral("language");

    AppLanguage selectedLanguage() const { return selected; }
    // The user's pick.
    void setSelectedLanguage(AppLanguage language);
    SettingsPopUpButton* picker() const { return popUp; }
    SettingsControlRow* row() const { return languageRow; }

    static QStringList displayNames();
    static void choose(AppLanguage language);

private:
    void showOptions();

    AppLanguage selected;
    SettingsPopUpButton* popUp;
    SettingsControlRow* languageRow;
};

} // namespace velmor
