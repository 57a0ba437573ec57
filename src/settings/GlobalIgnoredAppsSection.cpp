/*
 * Shows the ignored apps as rows and lets the user add or remove them. A removal writes the
 * settings first, while the picker only reports that it closed; both then go through bumpRevision
 * to reread, which compares the current list with the rows on show. Widgets whose app is unchanged
 * are reused and the rest are built, so rowViews follows the order of the list.
 */
#include "settings/GlobalIgnoredAppsSection.h"

#include "platform/system/System.h"
#include "services/AppLog.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "settings/IgnoredAppRow.h"
#include "settings/IgnoredAppsPicker.h"
#include "settings/SettingsCardList.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsSymbolButton.h"

#include <QLabel>

#include <algorithm>

namespace velmor {

GlobalIgnoredAppsSection::GlobalIgnoredAppsSection(IgnoredAppsPicker& ignoredAppsPicker, QWidget* parent)
    : PreferenceCard(kTitle, kIcon, tint(), kFooter, {}, parent), picker(ignoredAppsPicker)
{
    add = new SettingsSymbolButton(QStringLiteral("plus"), 10, QFont::DemiBold, QSize(22, 22));
    add->setObjectName(kAddId);
    connect(add, &QAbstractButton::clicked, this, [this] { openPicker(); });
    setHeaderAccessory(add);

    scroll = new SettingsCardList(kListHeight);
    addRow(scroll);

    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    texts->text(kFooter, [label = footerLabel()](const QString& footer) { label->setText(footer); });
    texts->text(QStringLiteral("添加忽略 App"), [button = add](const QString& help) { button->setToolTip(help); });
    texts->text(QStringLiteral("暂无忽略的 App，点右上角 + 添加"),
                [label = scroll->emptyText()](const QString& text) { label->setText(text); });
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        for (IgnoredAppRow* row : rowViews) row->relocalize();
    });

    picker.observe(this, [this](bool presented) {
        if (!presented) bumpRevision();
    });
    // Called directly, not through bumpRevision, so the first reading leaves revision at 0.
    reread();
}

int GlobalIgnoredAppsSection::dottedLineCount() const { return scroll->dottedLineCount(); }
QScrollArea* GlobalIgnoredAppsSection::list() const { return scroll; }
QLabel* GlobalIgnoredAppsSection::emptyText() const { return scroll->emptyText(); }

void GlobalIgnoredAppsSection::openPicker() { picker.setPresented(true); }

void GlobalIgnoredAppsSection::removeIgnoredApp(const QString& bundleID)
{
    std::vector<GlobalIgnoredApp> stored = SwitcherSettings::storedGlobalIgnoredApps();
    // An unknown bundle ID removes nothing, yet the list is still saved and the revision still
    // moves; several entries with the same ID all go.
    std::erase_if(stored, [&](const GlobalIgnoredApp& app) { return app.bundleID == bundleID; });
    SwitcherSettings::saveGlobalIgnoredApps(stored);
    // Counted from the settings after the save, not from the edited vector, so the log gives what
    // they now return.
    const size_t left = SwitcherSettings::storedGlobalIgnoredApps().size();
    appLog(QStringLiteral("[GlobalIgnoredApps] 移除忽略 App bundleID=%1 剩余=%2").arg(bundleID).arg(left));
    bumpRevision();
}

void GlobalIgnoredAppsSection::bumpRevision()
{
    ++revision;
    reread();
}

void GlobalIgnoredAppsSection::reread()
{
    const std::vector<GlobalIgnoredApp> apps = SwitcherSettings::globalIgnoredApps();
    const QString ownBundleID = system::processInfo().bundleIdentifier;
    // The lock or the remove button is chosen when a row is built, so a row fits only if its
    // own-app flag matches as well as its app.
    const auto shows = [&](const IgnoredAppRow* row, const GlobalIgnoredApp& app) {
        return row->app() == app && row->isOwnApp() == (app.bundleID == ownBundleID);
    };
    // The same list again (the picker closed without a change): the rows shown are already right.
    if (hasRead && std::equal(apps.begin(), apps.end(), rowViews.begin(), rowViews.end(),
                              [&](const GlobalIgnoredApp& app, const IgnoredAppRow* row) { return shows(row, app); }))
        return;
    hasRead = true;

    // A row whose app is listed as it was stays (its icon is drawn already); the list lets the others go.
    std::vector<IgnoredAppRow*> kept = std::move(rowViews);
    rowViews.clear();
    for (const GlobalIgnoredApp& app : apps) {
        // With rows for our own app, A and B, and A just removed, the first and last are found
        // again and A is left behind in kept.
        const auto reused = std::find_if(kept.begin(), kept.end(), [&](const IgnoredAppRow* row) { return shows(row, app); });
        if (reused != kept.end()) {
            rowViews.push_back(*reused);
            // Taken out of kept so that one widget cannot stand for two equal entries; the second
            // would get a row of its own.
            kept.erase(reused);
            continue;
        }
        auto* row = new IgnoredAppRow(app, app.bundleID == ownBundleID);
        if (SettingsSymbolButton* remove = row->removeButton()) {
            // A copy for the lambda, since app refers into a local list that is gone by the time
            // the button is clicked.
            const QString bundleID = app.bundleID;
            connect(remove, &QAbstractButton::clicked, this, [this, bundleID] { removeIgnoredApp(bundleID); });
        }
        rowViews.push_back(row);
    }
    scroll->setRows(std::vector<QWidget*>(rowViews.begin(), rowViews.end()));
}

} // namespace velmor
