#pragma once
// The live-refresh rows of the thumbnails card: the refresh scope, and while the scope is not
// "none" the selected card's frame rate, the refresh frequency and the change detection. Each time
// the group comes into view it rewrites the old frequency "1" as "15" (the value the switcher
// already reads it as, and the one the frequency row offers as "高"). Main thread.

#include "settings/SettingsDependentRows.h"

namespace velmor {

class ThumbnailRefreshRows : public SettingsDependentRows {
public:
    explicit ThumbnailRefreshRows(QWidget* parent = nullptr);

    static inline const QString kRefreshKey = QStringLiteral("switcher.thumbnailRefresh");
    static inline const QString kRefreshFramesKey = QStringLiteral("switcher.thumbnailRefreshFrames");

    // The rows in order: scope, frame rate, frequency, change detection.
    static const std::vector<SettingsChoiceDefinition>& definitions();
    // Stores "15" when the frequency stored is exactly "1"; else stores nothing.
    static void migrateRefreshFrames();

    SettingsChoiceRow* scopeRow() const { return rowAt(0); }

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace velmor
