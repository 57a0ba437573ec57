#pragma once
// The names-and-icons card of the settings: the name display rows (icons, title mode, title style
// and the scrolling speed), the title and selection colours, the title size, and, exactly while
// the title style stored is "float", the floating-name rows at the end, whose stored opacity is put
// on the slider's scale each time they come in. Only the scrolling speed acts on an open panel;
// every other row only stores. Texts follow the interface language in place. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceCard.h"

namespace velmor {

class FloatTitlePanelRows;
class NameDisplayRows;
class SwitcherColorRows;

class NameStyleSection : public PreferenceCard {
public:
    explicit NameStyleSection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("名称与图标");
    static inline const QString kIcon = QStringLiteral("textformat.size");
    static QColor tint() { return QColor::fromRgbF(0.96f, 0.55f, 0.30f); }
    static inline const QString kFloatStyle = QStringLiteral("float");

    static const SettingsChoiceDefinition& titleSizeChoice();

    NameDisplayRows* displayRows() const { return display; }
    SwitcherColorRows* colorRows() const { return colors; }
    FloatTitlePanelRows* floatRows() const { return floatTitle; }

private:
    void follow();

    NameDisplayRows* display;
    SwitcherColorRows* colors;
    FloatTitlePanelRows* floatTitle;
    bool floatShown = false;
    defaults::Observation styleObservation;
};

} // namespace velmor
