/*
 * Lets the user tick apps to ignore and writes the ticks back to the settings. loadApps fills the
 * ticks from the stored list at once and the rows later, when the asynchronous scan answers.
 * Typing goes through searchChanged, which recomputes the cached `shown` list; painting, hit
 * testing and scrolling work on that list, so a row index means the same app in each of them.
 * Ticks are kept by bundle identifier, apart from the rows, and so survive a change of the search.
 * save and cancel both end in onDismiss.
 */
#include "main-window/IgnoredAppsPickerDialog.h"

#include "main-window/DialogControls.h"
#include "main-window/InstalledAppSearch.h"
#include "main-window/SearchTextField.h"
#include "platform/screens/SystemFont.h"
#include "platform/screens/Screens.h"
#include "platform/screens/SystemSymbols.h"
#include "services/AppLog.h"
#include "services/Localization.h"
#include "services/SwitcherSettings.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/LayoutDirection.h"
#include "ui-kit/ViewAppearance.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmor {

namespace {

// Measured from the top of the dialog: the header takes 48, the search box spans 59 to 91 and the
// list starts at 97. From the bottom, 460 - 48 - 1 puts the list's end at 411, which leaves 314
// for rows of 32, or just under ten.
constexpr double kHeaderHeight = 14 + 20 + 14;
constexpr double kSearchTop = kHeaderHeight + 1 + 10;
constexpr double kSearchHeight = 8 + 16 + 8;
constexpr double kListTop = kSearchTop + kSearchHeight + 6;
constexpr double kRowHeight = 32;
constexpr double kButtonBarHeight = 12 + 24 + 12;
constexpr double kListBottom = IgnoredAppsPickerDialog::kSize.height() - kButtonBarHeight - 1;

QString ownBundleIdentifier()
{
    // With no current app the answer is an empty string, and then no app with a bundle identifier
    // is skipped as our own.
    const std::optional<GlobalIgnoredApp> own = GlobalIgnoredApp::currentApp();
    return own ? own->bundleID : QString();
}

} // namespace

IgnoredAppsPickerDialog::IgnoredAppsPickerDialog(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), onDismiss(std::move(dismiss)),
      list(*this, QRectF(20, kSearchTop, kSize.width() - 40, kSearchHeight),
           ScrollingRows{QRectF(20, kListTop, kSize.width() - 40, kListBottom - kListTop), kRowHeight},
           [this](const QString& text) { searchChanged(text); }),
      rowIcons(*this)
{
    resize(kSize.toSize());
    // Called from the body because it uses members declared after the list, such as `alive`, which
    // have been built by now.
    loadApps();
}

// Tells a scan that answers later not to touch the dialog; its callback checks this flag.
IgnoredAppsPickerDialog::~IgnoredAppsPickerDialog() { *alive = false; }

void IgnoredAppsPickerDialog::loadApps()
{
    // Splits the stored entries into ticks and retained ones. If A and B are stored and the scan
    // finds A and C, the rows are A and C with A ticked, and B is retained, so a Save without
    // changes writes A and B again.
    const QString own = ownBundleIdentifier();
    const std::vector<GlobalIgnoredApp> stored = SwitcherSettings::storedGlobalIgnoredApps();
    loading = true;
    list.setLoading(true);
    apps.clear();
    shown.clear();
    selected.clear();
    // Until the scan answers nothing is known to be installed: every stored entry is kept.
    retained.clear();
    for (const GlobalIgnoredApp& entry : stored) {
        if (entry.bundleID == own) continue;
        selected.insert(entry.bundleID);
        retained.push_back(entry);
    }
    std::weak_ptr<bool> watch = alive;
    InstalledApp::scanInstalledAppsAsync([this, watch, own, stored](std::vector<InstalledApp> found) {
        const auto a = watch.lock();
        if (!a || !*a) return;
        apps.clear();
        std::set<QString> installed;
        for (InstalledApp& app : found) {
            if (app.bundleID == own) continue;
            // The identifier is copied before the app is moved from on the next line.
            installed.insert(app.bundleID);
            apps.push_back(std::move(app));
        }
        retained.clear();
        for (const GlobalIgnoredApp& entry : stored)
            if (entry.bundleID != own && !installed.count(entry.bundleID)) retained.push_back(entry);
        loading = false;
        list.setLoading(false);
        // Whatever was typed during the scan filters the list it brought.
        searchChanged(search);
    });
}

void IgnoredAppsPickerDialog::searchChanged(const QString& text)
{
    search = text;
    // Filtered first and clamped after, because the scroll offset has to fit the new number of
    // rows: a shorter result could otherwise leave the list scrolled past its end.
    shown = filter(apps, search);
    list.rows.clamp(shown.size());
    update();
}

bool IgnoredAppsPickerDialog::scrollList(double points) { return list.scrollList(points, shown.size()); }

void IgnoredAppsPickerDialog::scrollRowIntoView(size_t index) { list.scrollRowIntoView(index, shown.size()); }

std::vector<InstalledApp> IgnoredAppsPickerDialog::filter(const std::vector<InstalledApp>& apps, const QString& searchText)
{
    return searchInstalledApps(apps, searchText);
}

std::vector<InstalledApp> IgnoredAppsPickerDialog::filteredApps() const { return shown; }

void IgnoredAppsPickerDialog::toggle(const QString& bundleID)
{
    // erase returns how many entries it removed, so 0 means the app was not ticked and it is
    // added.
    if (!selected.erase(bundleID)) selected.insert(bundleID);
    update();
}

void IgnoredAppsPickerDialog::save()
{
    std::vector<GlobalIgnoredApp> next;
    // Goes through `apps` and not `shown`, so ticked apps hidden by the current search are saved
    // too. While the scan runs `apps` is empty and the retained entries make up the whole list.
    for (const InstalledApp& app : apps)
        if (selected.count(app.bundleID)) next.push_back({app.name, app.bundleID, app.path});
    next.insert(next.end(), retained.begin(), retained.end());
    SwitcherSettings::saveGlobalIgnoredApps(next);
    appLog(QStringLiteral("[GlobalIgnoredApps] 保存忽略 App 数量=%1").arg(next.size()));
    // Set before the callback runs, so that the callback can already ask didSave.
    saved = true;
    // A local copy keeps the callback alive while it runs, even if dismissing destroys the dialog
    // together with onDismiss.
    const std::function<void()> dismiss = onDismiss;
    if (dismiss) dismiss();
}

void IgnoredAppsPickerDialog::cancel()
{
    const std::function<void()> dismiss = onDismiss;
    if (dismiss) dismiss();
}

QRectF IgnoredAppsPickerDialog::rowFrame(size_t index) const { return list.rows.rowFrame(index); }

QRectF IgnoredAppsPickerDialog::saveButtonFrame() const { return footerButtonFrame(kSize, 0, layoutDirection()); }

QRectF IgnoredAppsPickerDialog::cancelButtonFrame() const { return footerButtonFrame(kSize, 1, layoutDirection()); }

void IgnoredAppsPickerDialog::click(QPointF point)
{
    if (cancelButtonFrame().contains(point)) return cancel();
    if (saveButtonFrame().contains(point)) return save();
    // The search box gets its click during the scan as well; rows react only once the scan has
    // answered.
    if (list.click(point) || loading) return;
    if (const std::optional<size_t> row = list.rows.rowAt(point, shown.size())) toggle(shown[*row].bundleID);
}

void IgnoredAppsPickerDialog::changeEvent(QEvent* event)
{
    // The painted parts compute their mirrored frames anew on each paint, but the search list has
    // to be told of the change.
    if (event->type() == QEvent::LayoutDirectionChange) list.followLayoutDirection();
    QWidget::changeEvent(event);
}

void IgnoredAppsPickerDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    prepareDialogPainter(p);
    // Right to left, texts start at the right (Qt::AlignLeading) and each row is mirrored.
    p.setLayoutDirection(layoutDirection());
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QColor primary = DynamicColor::label().resolved(appearance);
    const QColor secondary = DynamicColor::secondaryLabel().resolved(appearance);
    const double width = kSize.width();

    paintDialogHeader(p, L(QStringLiteral("全局面板忽略 App")), 15, width, kHeaderHeight, appearance);
    list.paint(p, appearance);

    const double listBottom = kListBottom;
    if (!loading) {
        p.save();
        const QRectF viewport = list.rows.viewport;
        p.setClipRect(QRectF(0, viewport.top(), width, viewport.height()));
        const auto checked = screens::SystemSymbols::glyph(QStringLiteral("checkmark.circle.fill"));
        const auto unchecked = screens::SystemSymbols::glyph(QStringLiteral("circle"));
        const auto placeholder = screens::SystemSymbols::glyph(QStringLiteral("app"));
        const QColor accent = screens::accentColor();
        // Starts at the row under the viewport's top edge, so a long list costs no more than the
        // rows in view. With no row there the loop starts at 0 and ends by itself if the list is
        // empty.
        const auto first = list.rows.rowAt(QPointF(viewport.left(), viewport.top()), shown.size());
        for (size_t i = first.value_or(0); i < shown.size(); ++i) {
            const QRectF row = rowFrame(i);
            // Unscrolled, row 9 spans 385 to 417 and is cut off by the clip, while row 10 starts
            // at 417, below the end at 411, and ends the loop.
            if (row.top() >= viewport.bottom()) break;
            if (row.bottom() <= viewport.top()) continue;
            // Frames are worked out left to right and mirrored last. The row spans 20 to 420: icon
            // 20 to 42, name 52 to 390, tick 398 to 420. Mirrored within 440, the icon lands at
            // 398 to 420 and the tick at 20 to 42.
            const auto placed = [&](const QRectF& frame) { return inDirection(frame, width, layoutDirection()); };
            const QRectF iconRect = placed(QRectF(row.left(), row.center().y() - 11, 22, 22));
            if (const QImage* icon = rowIcons.icon(shown[i].path)) {
                p.drawImage(iconRect, *icon);
            } else {
                p.setPen(secondary);
                p.setFont(screens::SystemSymbols::font(15, QFont::Normal));
                p.drawText(iconRect, Qt::AlignCenter, QString(placeholder.value_or(QChar())));
            }
            p.setPen(primary);
            p.setFont(screens::systemFont(13, QFont::Normal));
            p.drawText(placed(row.adjusted(32, 0, -30, 0)), Qt::AlignLeading | Qt::AlignVCenter, shown[i].name);
            const bool on = selected.count(shown[i].bundleID) > 0;
            p.setPen(on ? accent : withOpacity(secondary, 0.5));
            p.setFont(screens::SystemSymbols::font(15, QFont::Normal));
            p.drawText(placed(QRectF(row.right() - 22, row.top(), 22, row.height())), Qt::AlignCenter,
                       QString((on ? checked : unchecked).value_or(QChar())));
        }
        // Lifts the list's clip, which would otherwise cut away the divider and the buttons below.
        p.restore();
    }

    p.fillRect(QRectF(0, listBottom, width, 1), withOpacity(primary, 0.1));
    // paintDialogButton uses the painter's font as it is, so the one the button widths were
    // measured with is set here.
    p.setFont(screens::systemFont(13, QFont::Normal));
    for (const auto& [frame, title, isDefault] :
         {std::tuple{cancelButtonFrame(), L(QStringLiteral("取消")), false}, std::tuple{saveButtonFrame(), L(QStringLiteral("保存")), true}}) {
        paintDialogButton(p, frame, title, isDefault, true, appearance);
    }
}

} // namespace velmor
