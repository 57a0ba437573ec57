#pragma once
// The panel card of the settings: the background theme, the window scope, the single-window rule,
// the batch rule, focus mode and its action, the glass rows, the position rows, and the split
// popup's style and position. The split position row is disabled exactly while the split style
// stored is "radial" (its value stays stored and counts again with "classic"). Only the position
// rows act on an open panel; every other row only stores, and the switcher reads the key at its
// next use. Texts follow the interface language in place. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceCard.h"

namespace velmor {

class GlassPanelRows;
class PanelBackgroundRow;
class SettingsChoiceRow;
class SwitcherPositionRows;
class WindowScopeRows;

class PanelSection : public PreferenceCard {
public:
    explicit PanelSection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("面板");
    static inline const QString kIcon = QStringLiteral("rectangle.on.rectangle.circle.fill");
    static QColor tint() { return QColor::fromRgbF(0.42f, 0.50f, 0.92f); }
    static inline const QString kSplitStyleKey = QStringLiteral("switcher.splitLayoutStyle");
    static inline const QString kSplitStyleRadial = QStringLiteral("radial");

    // Rows 3 to 6 (the switches and the focus action), and the split popup's two choices.
    static const std::vector<SettingsToggleDefinition>& switches();
    static const SettingsChoiceDefinition& focusActionChoice();
    static const SettingsChoiceDefinition& splitStyleChoice();
    static const SettingsChoiceDefinition& splitPositionChoice();

    // The split style as the card reads it ("classic" while nothing is stored).
    QString splitLayoutStyle() const;

    PanelBackgroundRow* backgroundRow() const { return background; }
    WindowScopeRows* windowScopeRows() const { return windowScope; }
    GlassPanelRows* glassRows() const { return glass; }
    SwitcherPositionRows* positionRows() const { return position; }
    SettingsChoiceRow* splitPositionRow() const { return splitPosition; }

private:
    void followSplitStyle();

    PanelBackgroundRow* background;
    WindowScopeRows* windowScope;
    GlassPanelRows* glass;
    SwitcherPositionRows* position;
    SettingsChoiceRow* splitPosition;
    defaults::Observation splitStyleObservation;
};

} // namespace velmor
