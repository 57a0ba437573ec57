/*
 * Scans the installed apps, filters them by the typed text and draws the matches as rows that can
 * be clicked. The scan fills `apps`, and `shown` is derived from it by searchChanged, which runs
 * both on typing and when a scan answers. Painting, hit-testing and scrolling work on `shown`, so
 * a change to `apps` or the search text must go through searchChanged to become visible.
 */
#include "main-window/AppPickerView.h"

#include "main-window/DialogControls.h"
#include "main-window/InstalledAppSearch.h"
#include "main-window/SearchTextField.h"
#include "platform/screens/SystemFont.h"
#include "services/Localization.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/LayoutDirection.h"
#include "ui-kit/ViewAppearance.h"

#include <QEvent>
#include <QPainter>

namespace velmor {

namespace {

constexpr double kPickerHeaderHeight = 14 + 20 + 14;
constexpr double kPickerSearchTop = kPickerHeaderHeight + 1 + 10;
constexpr double kPickerSearchHeight = 8 + 16 + 8;
// Header 48 plus 1 and 10 puts the search box at 59; its height of 32 and a gap of 8 put the list
// at 99. That leaves 341 of the view's 440 points, a little over nine rows of 36.
constexpr double kPickerListTop = kPickerSearchTop + kPickerSearchHeight + 8;

} // namespace

AppPickerView::AppPickerView(Selection onSelect, QWidget* parent)
    : QWidget(parent), selected(std::move(onSelect)),
      list(*this, QRectF(20, kPickerSearchTop, kSize.width() - 40, kPickerSearchHeight),
           ScrollingRows{QRectF(20, kPickerListTop, kSize.width() - 40, kSize.height() - kPickerListTop), kRowHeight},
           [this](const QString& text) { searchChanged(text); }),
      rowIcons(*this)
{
    resize(kSize.toSize());
    // Left to the body because the scan is handed `alive`, the last member to be built.
    loadApps();
}

// The flag covers an answer that arrives during destruction; after it, the weak pointer no longer
// locks.
AppPickerView::~AppPickerView() { *alive = false; }

void AppPickerView::loadApps()
{
    loading = true;
    list.setLoading(true);
    std::weak_ptr<bool> watch = alive;
    // A scan that answers after the picker closed finds nobody to tell.
    InstalledApp::scanInstalledAppsAsync([this, watch](std::vector<InstalledApp> found) {
        const auto a = watch.lock();
        if (!a || !*a) return;
        apps = std::move(found);
        loading = false;
        list.setLoading(false);
        // Whatever was typed during the scan filters the list it brought.
        searchChanged(search);
    });
}

void AppPickerView::searchChanged(const QString& text)
{
    search = text;
    shown = searchInstalledApps(apps, search);
    // A shorter result can leave the old scroll offset past its end, so the offset is clamped
    // against the new count.
    list.rows.clamp(shown.size());
    update();
}

std::vector<InstalledApp> AppPickerView::filteredApps() const { return shown; }

QRectF AppPickerView::rowFrame(size_t index) const { return list.rows.rowFrame(index); }

bool AppPickerView::scrollList(double points) { return list.scrollList(points, shown.size()); }

void AppPickerView::scrollRowIntoView(size_t index) { list.scrollRowIntoView(index, shown.size()); }

void AppPickerView::click(QPointF point)
{
    if (list.click(point) || loading) return;
    const std::optional<size_t> row = list.rows.rowAt(point, shown.size());
    if (!row) return;
    // The app and the callback are copied out first, because the presenter may close the picker
    // from inside the call and take `shown` and `selected` with it.
    const InstalledApp app = shown[*row];
    const Selection report = selected;
    if (report) report(app.path, app.name, app.bundleID);
}

void AppPickerView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange) list.followLayoutDirection();
    QWidget::changeEvent(event);
}

void AppPickerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    prepareDialogPainter(p);
    // Right to left, texts start at the right (Qt::AlignLeading) and each row is mirrored.
    p.setLayoutDirection(layoutDirection());
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QColor primary = DynamicColor::label().resolved(appearance);
    const QColor secondary = DynamicColor::secondaryLabel().resolved(appearance);

    paintDialogHeader(p, L(QStringLiteral("选择应用")), 16, kSize.width(), kPickerHeaderHeight, appearance);
    list.paint(p, appearance);
    if (loading) return;

    const QRectF viewport = list.rows.viewport;
    // Clipped to the viewport's height, so a half-scrolled row does not paint over the search box.
    p.setClipRect(QRectF(0, viewport.top(), kSize.width(), viewport.height()));
    const QFont nameFont = screens::systemFont(13, QFont::Normal);
    const QFont idFont = screens::systemFont(10, QFont::Normal);
    // Starts at the row under the viewport's top edge instead of walking the rows scrolled away
    // above it; with no row there, it starts at 0.
    const auto first = list.rows.rowAt(QPointF(viewport.left(), viewport.top()), shown.size());
    for (size_t i = first.value_or(0); i < shown.size(); ++i) {
        const QRectF row = rowFrame(i);
        if (row.top() >= viewport.bottom()) break;
        if (row.bottom() <= viewport.top()) continue;
        // Mirrors a frame across the view's width: an icon spanning 28 to 50 stands at 390 to 412
        // when the layout runs right to left.
        const auto placed = [&](const QRectF& frame) { return inDirection(frame, kSize.width(), layoutDirection()); };
        if (const QImage* icon = rowIcons.icon(shown[i].path))
            p.drawImage(placed(QRectF(row.left() + 8, row.center().y() - 11, 22, 22)), *icon);
        const double textLeft = row.left() + 8 + 22 + 10;
        p.setPen(primary);
        p.setFont(nameFont);
        p.drawText(placed(QRectF(textLeft, row.top() + 3, row.right() - textLeft, 17)), Qt::AlignLeading | Qt::AlignVCenter,
                   shown[i].name);
        p.setPen(secondary);
        p.setFont(idFont);
        p.drawText(placed(QRectF(textLeft, row.top() + 21, row.right() - textLeft, 12)), Qt::AlignLeading | Qt::AlignVCenter,
                   shown[i].bundleID);
    }
}

} // namespace velmor
