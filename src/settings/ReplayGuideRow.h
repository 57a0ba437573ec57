#pragma once
// The advanced card's replay row: "首次启动引导" with the "重新引导" button, which shows the
// first-launch tutorial again through the settings link (only while the application delegate
// exists; what the tutorial then does, skipping when no launcher app has a hot key included, is
// its own). Named "replayGuide". Texts follow the interface language in place. Main thread.

#include "settings/SettingsControlRow.h"

namespace velmor {

class SettingsPushButton;

class ReplayGuideRow : public SettingsControlRow {
public:
    explicit ReplayGuideRow(QWidget* parent = nullptr);

    static inline const QString kId = QStringLiteral("replayGuide");

    SettingsPushButton* button() const { return replay; }
    // The button's action.
    static void replayGuide();

private:
    void relocalize();

    SettingsPushButton* replay;
};

} // namespace velmor
