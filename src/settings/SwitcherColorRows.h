#pragma once
// The colour rows of the names card: the colour of the titles under the thumbnails and the colour
// of the selected card's frame and glow, stored under "switcher.titleColor" and
// "switcher.selectionColor". While a key is absent the switcher uses its theme's colour, and the row
// shows that colour of the appearance it draws in: the theme's text colour, and its selection
// stroke. They only store; the switcher reads them when it builds its next panel. Main thread.

#include "ui-kit/PreferenceRowGroup.h"

#include <QString>

#include <vector>

namespace velmor {

class SettingsColorRow;

class SwitcherColorRows : public PreferenceRowGroup {
public:
    explicit SwitcherColorRows(QWidget* parent = nullptr);

    static inline const QString kTitleColorKey = QStringLiteral("switcher.titleColor");
    static inline const QString kSelectionColorKey = QStringLiteral("switcher.selectionColor");

    SettingsColorRow* titleColorRow() const { return titleColor; }
    SettingsColorRow* selectionColorRow() const { return selectionColor; }

private:
    SettingsColorRow* titleColor;
    SettingsColorRow* selectionColor;
};

} // namespace velmor
