#pragma once
// The scrolling-speed row of the names card: how fast a long title scrolls under the selected card.
// The only row of that card that acts at once: each change of the speed while the row is on screen
// asks the switcher to lay its open panel out again for the title settings, when a panel is open
// and its selection is one of its cards; otherwise the value is only stored. Main thread.

#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsRowDefinition.h"

namespace velmor {

class TitleScrollSpeedRow : public SettingsChoiceRow {
public:
    explicit TitleScrollSpeedRow(QWidget* parent = nullptr);

    static const SettingsChoiceDefinition& definition();
    // The reflow step: with an open panel whose selection is in range, the panel is laid out again
    // for the current title settings; else nothing.
    static void reflowOpenPanel();

private:
    void follow();

    QString seen; // the speed as last seen
    defaults::Observation speedObservation;
};

} // namespace velmor
