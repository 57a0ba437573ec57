#include "main-window/AppPickerView.h"

#include "main-window/DialogControls.h"
#include "main-window/InstalledAppSearch.h"
#include "platform/screens/SystemFont.h"
#include "services/Localization.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>

namespace velmor {

namespace {

constexpr double kPickerHeaderHeight = 14 + 20 + 14;
constexpr double kPickerSearchTop = kPickerHeaderHeight + 1 + 10;
constexpr double kPickerSearchHeight = 8 + 16 + 8;
constexpr double kPickerListTop = kPickerSearchTop + kPickerSearchHeight + 8;

} // namespace

AppPickerView::AppPickerView(Selection onSelect, QWidget* parent)
    : QWidget(parent), selected(std::move(onSelect)), rowIcons(*this)
{
    resize(kSize.toSize());
    loadApps();
}

AppPickerView::~AppPickerView() { *alive = false; }

void AppPickerView::loadApps()
{
    loading = true;
    std::weak_ptr<bool> watch = alive;
    // A scan that answers after the picker closed finds nobody to tell.
    InstalledApp::scanInstalledAppsAsync([this, watch](std::vector<InstalledApp> found) {
        const auto a = watch.lock();
        if (!a || !*a) return;
        apps = std::move(found);
        loading = false;
        update();
    });
}

void AppPickerView::setSearchText(const QString& text)
{
    search = text;
    update();
}

std::vector<InstalledApp> AppPickerView::filteredApps() const { return searchInstalledApps(apps, search); }

QRectF AppPickerView::rowFrame(size_t index) const
{
    return {20, kPickerListTop + double(index) * kRowHeight, kSize.width() - 40, kRowHeight};
}

void AppPickerView::click(QPointF point)
{
    if (loading) return;
    const std::vector<InstalledApp> shown = filteredApps();
    for (size_t i = 0; i < shown.size(); ++i) {
        const QRectF row = rowFrame(i);
        if (row.top() >= kSize.height()) break;
        if (!row.contains(point)) continue;
        const Selection report = selected;
        if (report) report(shown[i].path, shown[i].name, shown[i].bundleID);
        return;
    }
}

void AppPickerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    prepareDialogPainter(p);
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QColor primary = DynamicColor::label().resolved(appearance);
    const QColor secondary = DynamicColor::secondaryLabel().resolved(appearance);
    const double width = kSize.width();

    paintDialogHeader(p, L(QStringLiteral("选择应用")), 16, width, kPickerHeaderHeight, appearance);
    paintSearchBox(p, QRectF(20, kPickerSearchTop, width - 40, kPickerSearchHeight), search, appearance);

    if (loading) {
        p.setPen(secondary);
        p.setFont(screens::systemFont(13, QFont::Normal));
        p.drawText(QRectF(0, kPickerListTop, width, kSize.height() - kPickerListTop), Qt::AlignCenter,
                   L(QStringLiteral("正在扫描...")));
        return;
    }
    p.setClipRect(QRectF(0, kPickerListTop, width, kSize.height() - kPickerListTop));
    const std::vector<InstalledApp> shown = filteredApps();
    for (size_t i = 0; i < shown.size(); ++i) {
        const QRectF row = rowFrame(i);
        if (row.top() > kSize.height()) break;
        if (const QImage* icon = rowIcons.icon(shown[i].path))
            p.drawImage(QRectF(row.left() + 8, row.center().y() - 11, 22, 22), *icon);
        const double textLeft = row.left() + 8 + 22 + 10;
        p.setPen(primary);
        p.setFont(screens::systemFont(13, QFont::Normal));
        p.drawText(QRectF(textLeft, row.top() + 3, row.right() - textLeft, 17), Qt::AlignLeading | Qt::AlignVCenter, shown[i].name);
        p.setPen(secondary);
        p.setFont(screens::systemFont(10, QFont::Normal));
        p.drawText(QRectF(textLeft, row.top() + 21, row.right() - textLeft, 12), Qt::AlignLeading | Qt::AlignVCenter,
                   shown[i].bundleID);
    }
}

} // namespace velmor
