#pragma once
// The live-refresh rows of the thumbnails card: the refresh scope, and while the scope is not
// "none" the selected card's frame rate, the refresh frequency and the change detection. The group
// follows the stored scope, so choosing "不刷新" removes the three rows at once and any other
// scope brings them back; hidden rows keep their stored values. Each time the group comes into
// view it rewrites the old frequency "1" as "15" (the value the switcher already reads it as, and
// the one the frequency row offers as "高"). Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRowSpec.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class SettingsChoiceRow;

class ThumbnailRefreshRows : public PreferenceRowGroup {
public:
    explicit ThumbnailRefreshRows(QWidget* parent = nullptr);

    static inline const QString kRefreshKey = QStringLiteral("switcher.thumbnailRefresh");
    static inline const QString kRefreshFramesKey = QStringLiteral("switcher.thumbnailRefreshFrames");

    // The rows in order: scope, frame rate, frequency, change detection.
    static const std::vector<SettingsChoiceSpec>& specs();

    // Whether the rows after the scope are shown for the stored scope.
    static bool showsDependentRows();
    // Stores "15" when the frequency stored is exactly "1"; else stores nothing.
    static void migrateRefreshFrames();

    SettingsChoiceRow* scopeRow() const { return rowAt(0); }
    SettingsChoiceRow* rowAt(size_t index) const { return choiceRows.at(index); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followScope();

    std::vector<SettingsChoiceRow*> choiceRows;
    defaults::Observation scopeObservation;
};

} // namespace velmor
