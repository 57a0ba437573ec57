#pragma once
// The card of the apps whose windows the all-apps panel leaves out. It keeps no copy of the list:
// it reads SwitcherSettings::globalIgnoredApps() (our own app first, locked) whenever its
// revision (`listRevision`) moves: after a removal and each time the ignored-apps picker closes,
// saved or cancelled. The add button presents the picker through the flag the host gives it.
// Removal edits the stored list (which never holds our own app), logs what is left and rereads.
// Texts follow the interface language in place; the revision survives. Main thread.

#include "ui-kit/PreferenceCard.h"

#include <vector>

class QLabel;
class QScrollArea;

namespace velmor {

class IgnoredAppRow;
class IgnoredAppsPicker;
class SettingsCardList;
class SettingsSymbolButton;

class GlobalIgnoredAppsSection : public PreferenceCard {
public:
    explicit GlobalIgnoredAppsSection(IgnoredAppsPicker& picker, QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("全局面板忽略 App");
    static inline const QString kIcon = QStringLiteral("eye.slash.fill");
    static inline const QString kFooter = QStringLiteral("在全 App 组合键唤出的面板中，不统计这些 App 的窗口。");
    static QColor tint() { return QColor::fromRgbF(0.92f, 0.48f, 0.42f); }
    static inline const QString kAddId = QStringLiteral("ignoredApps.add");
    static constexpr int kListHeight = 150;

    // The add button's action.
    void openPicker();
    // The remove button's action for an app.
    void removeIgnoredApp(const QString& bundleID);

    int listRevision() const { return revision; }
    const std::vector<IgnoredAppRow*>& rows() const { return rowViews; }
    // The lines between the rows shown now.
    int dottedLineCount() const;
    SettingsSymbolButton* addButton() const { return add; }
    QScrollArea* list() const;
    // The empty-list text; hidden while there are rows.
    QLabel* emptyText() const;

private:
    void bumpRevision();
    void reread();

    IgnoredAppsPicker& picker;
    int revision = 0;
    SettingsSymbolButton* add;
    SettingsCardList* scroll;
    std::vector<IgnoredAppRow*> rowViews;
    bool hasRead = false; // the first reading always draws (the empty text until then)
};

} // namespace velmor
