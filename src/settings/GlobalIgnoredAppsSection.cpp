#include "settings/GlobalIgnoredAppsSection.h"

#include "platform/system/System.h"
#include "services/AppLog.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "settings/IgnoredAppRow.h"
#include "settings/IgnoredAppsPicker.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsSymbolButton.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PreferenceDottedLine.h"
#include "ui-kit/ViewAppearance.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

GlobalIgnoredAppsSection::GlobalIgnoredAppsSection(IgnoredAppsPicker& ignoredAppsPicker, QWidget* parent)
    : PreferenceCard(kTitle, kIcon, tint(), kFooter, {}, parent), picker(ignoredAppsPicker)
{
    add = new SettingsSymbolButton(QStringLiteral("plus"), 10, QFont::DemiBold, QSize(22, 22));
    add->setObjectName(kAddId);
    connect(add, &QAbstractButton::clicked, this, [this] { openPicker(); });
    setHeaderAccessory(add);

    scroll = new QScrollArea;
    scroll->setFixedHeight(kListHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The list lies on the card's body: nothing of the scroll view paints.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setPalette(clear);
    scroll->viewport()->setAutoFillBackground(false);
    content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    empty = new QLabel(content);
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setFixedHeight(kListHeight);
    appFont(*empty, 11, QFont::Normal);
    stack->addWidget(empty);
    scroll->setWidget(content);
    addRow(scroll);

    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    texts->text(kFooter, [label = footerLabel()](const QString& footer) { label->setText(footer); });
    texts->text(QStringLiteral("添加忽略 App"), [button = add](const QString& help) { button->setToolTip(help); });
    texts->text(QStringLiteral("暂无忽略的 App，点右上角 + 添加"), [label = empty](const QString& text) { label->setText(text); });
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        for (IgnoredAppRow* row : rowViews) row->relocalize();
    });
    new AppearanceObserver(*this, [this] {
        QPalette palette = empty->palette();
        palette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(effectiveAppearance(*this)));
        empty->setPalette(palette);
    });

    picker.observe(this, [this](bool presented) {
        if (!presented) bumpRevision();
    });
    reread();
}

void GlobalIgnoredAppsSection::openPicker() { picker.setPresented(true); }

void GlobalIgnoredAppsSection::removeIgnoredApp(const QString& bundleID)
{
    std::vector<GlobalIgnoredApp> stored = SwitcherSettings::storedGlobalIgnoredApps();
    std::erase_if(stored, [&](const GlobalIgnoredApp& app) { return app.bundleID == bundleID; });
    SwitcherSettings::saveGlobalIgnoredApps(stored);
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
    const auto shows = [&](const IgnoredAppRow* row, const GlobalIgnoredApp& app) {
        return row->app() == app && row->isOwnApp() == (app.bundleID == ownBundleID);
    };
    auto* stack = static_cast<QVBoxLayout*>(content->layout());
    // The same list again (the picker closed without a change): the rows shown are already right.
    // (Before the first reading the layout holds the empty text alone.)
    if (stack->count() > 1 && std::equal(apps.begin(), apps.end(), rowViews.begin(), rowViews.end(),
                   [&](const GlobalIgnoredApp& app, const IgnoredAppRow* row) { return shows(row, app); }))
        return;

    // A row whose app is listed as it was stays (its icon is drawn already); the others go, later: a
    // remove button may be the one clicking. The empty text stays first.
    std::vector<IgnoredAppRow*> kept;
    std::vector<QWidget*> spareLines;
    while (QLayoutItem* item = stack->takeAt(1)) {
        QWidget* view = item->widget();
        delete item;
        if (!view) continue;
        if (auto* row = dynamic_cast<IgnoredAppRow*>(view)) {
            const bool listed = std::any_of(apps.begin(), apps.end(), [&](const GlobalIgnoredApp& app) { return shows(row, app); });
            if (listed) {
                kept.push_back(row);
                continue;
            }
        } else {
            spareLines.push_back(view);
            continue;
        }
        view->hide();
        view->deleteLater();
    }
    rowViews.clear();
    lines = 0;
    empty->setVisible(apps.empty());
    for (size_t i = 0; i < apps.size(); ++i) {
        const auto reused = std::find_if(kept.begin(), kept.end(), [&](const IgnoredAppRow* row) { return shows(row, apps[i]); });
        IgnoredAppRow* row = nullptr;
        if (reused != kept.end()) {
            row = *reused;
            kept.erase(reused);
            stack->addWidget(row);
        } else {
            row = new IgnoredAppRow(apps[i], apps[i].bundleID == ownBundleID, content);
            if (SettingsSymbolButton* remove = row->removeButton()) {
                const QString bundleID = apps[i].bundleID;
                connect(remove, &QAbstractButton::clicked, this, [this, bundleID] { removeIgnoredApp(bundleID); });
            }
            stack->addWidget(row);
            row->show(); // at once, not on the layout's next turn
        }
        rowViews.push_back(row);
        if (i + 1 < apps.size()) {
            QWidget* line = nullptr;
            if (!spareLines.empty()) {
                line = spareLines.back();
                spareLines.pop_back();
                stack->addWidget(line);
            } else {
                line = new PreferenceDottedLine(content);
                stack->addWidget(line);
                line->show();
            }
            ++lines;
        }
    }
    for (QWidget* unused : spareLines) {
        unused->hide();
        unused->deleteLater();
    }
    stack->addStretch(1);
}

} // namespace velmor
