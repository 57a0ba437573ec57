#pragma once
// The advanced card of the settings: the log switch, the switcher's auto-confirm switch and the
// tutorial's replay button, in that order. The switches only store; the log function and the
// switcher read their keys at each use. Texts follow the interface language in place. Main thread.

#include "ui-kit/PreferenceCard.h"

namespace velmor {

class AutoConfirmRow;
class LogEnabledRow;
class ReplayGuideRow;

class AdvancedSection : public PreferenceCard {
public:
    explicit AdvancedSection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("高级");
    static inline const QString kIcon = QStringLiteral("wrench.and.screwdriver.fill");
    static QColor tint() { return QColor::fromRgbF(0.55f, 0.55f, 0.58f); }

    LogEnabledRow* logRow() const { return log; }
    AutoConfirmRow* autoConfirmRow() const { return autoConfirm; }
    ReplayGuideRow* replayRow() const { return replay; }

private:
    LogEnabledRow* log;
    AutoConfirmRow* autoConfirm;
    ReplayGuideRow* replay;
};

} // namespace velmor
