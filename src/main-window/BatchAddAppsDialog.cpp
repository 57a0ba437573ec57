/*
 * Reads the system Dock's apps on a background queue, pairs each by its position with a digit key
 * and the recorded modifier, and on Save hands the result to the launcher store. The recorder
 * reports through modifierRecorded and modifierCleared, which keep `recordedModifier`, `display`
 * and the field's text in step. Layout is computed on demand by the frame methods, and painting
 * and clicks both use them, so what is drawn is what can be hit. The loaded list changes only on
 * the main thread.
 */
#include "main-window/BatchAddAppsDialog.h"

#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "launcher/KeyDisplay.h"
#include "main-window/DialogControls.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Alert.h"
#include "platform/screens/SystemFont.h"
#include "services/Localization.h"
#include "services/NumberFormat.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/HotkeyRecordField.h"
#include "ui-kit/LayoutDirection.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace velmor {

namespace {

constexpr double kBatchHeaderHeight = 18 + 20 + 8;
constexpr double kBatchFooterHeight = 12 + 24 + 12;
constexpr double kModifierLabelTop = kBatchHeaderHeight;
constexpr double kBatchFieldTop = kModifierLabelTop + 14 + 6;
// Icon 44, gap 3 and name 13 make a cell of 60; with the row spacing of 12, rows start 72 apart.
constexpr double kCellHeight = 44 + 3 + 13;
constexpr double kCellRowSpacing = 12;
constexpr const char* kHintFormat = "按下「%@」配合数字键即可快速打开对应应用，例如 %@ 到 %@；仅按 Dock 顺序检测前 10 个应用并绑定快捷键；已添加的应用将被覆盖更新，不在 Dock 栏的手动应用会保留。";

// The format with its "%@" placeholders (or "%N$@") filled in order; none unless it holds exactly
// as many placeholders as there are values, so a broken translation cannot show garbage.
std::optional<QString> fillTextFormats(const QString& format, const QStringList& values)
{
    QString out;
    int used = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] != QLatin1Char('%')) {
            out += format[i];
            continue;
        }
        // A doubled percent sign yields one literal sign and uses up no value.
        if (format.mid(i, 2) == QStringLiteral("%%")) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Without an explicit position the placeholder takes the next value in order, counted by
        // the placeholders filled so far.
        int index = used;
        int end = i + 1;
        // For "%2$@" `end` stands on the digit, the index becomes 1, and `end` moves on to the
        // "@". The bound keeps format[end] inside the string, and a cut-off tail fails the
        // comparison.
        if (end + 2 < format.size() + 1 && format[end].isDigit() && format.mid(end + 1, 2) == QStringLiteral("$@")) {
            index = format[end].digitValue() - 1;
            end += 2;
        }
        // A stray percent sign, a position of 0 (index -1) or one beyond the values rejects the
        // whole format rather than leaving a gap in it.
        if (end >= format.size() || format[end] != QLatin1Char('@') || index < 0 || index >= values.size()) return std::nullopt;
        out += values[index];
        ++used;
        i = end;
    }
    if (used != values.size()) return std::nullopt;
    return out;
}

} // namespace

BatchAddAppsDialog::BatchAddAppsDialog(DockAppStore& store, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), appStore(store), onDismiss(std::move(dismiss)), cellIcons(*this)
{
    resize(kSize.toSize());
    field = new HotkeyRecordField({}, this);
    syncField();
    // The frame takes its height from the field's size hint, so the field must exist and have its
    // inputs before it is placed.
    field->setGeometry(recordFieldFrame().toRect());
    loadDockApps();
}

// Tells a pending Dock read, which carries a raw `this`, that the dialog is going away.
BatchAddAppsDialog::~BatchAddAppsDialog() { *alive = false; }

void BatchAddAppsDialog::loadDockApps()
{
    loading = true;
    std::weak_ptr<bool> watch = alive;
    // The background part only passes `this` along; it is first used on the main thread, after
    // `alive` has been checked there.
    dispatch::global(dispatch::QoS::userInitiated).async([this, watch] {
        // A failed read becomes an empty list, so the user sees the same note as for a Dock
        // without apps.
        std::vector<DockBarApp> read = DockBarApp::loadPersistentApps().value_or(std::vector<DockBarApp>{});
        // Cut to ten here, so that each remaining app has a digit key to go with it.
        if (read.size() > kMaxApps) read.resize(kMaxApps);
        dispatch::main().async([this, watch, read = std::move(read)]() mutable {
            const auto a = watch.lock();
            if (!a || !*a) return;
            apps = std::move(read);
            loading = false;
            update();
        });
    });
}

void BatchAddAppsDialog::syncField()
{
    // The field keeps these callbacks, and the guarded pointer turns null once the dialog is
    // destroyed. The method runs again whenever `display` changes, to give the field its new text.
    QPointer<BatchAddAppsDialog> self(this);
    field->setInputs({.displayText = display,
                      .mode = KeyRecorder::Mode::modifierOnly,
                      .ignoreOwner = std::nullopt,
                      .reservesSwitcherKeys = false,
                      .recordsEscape = false,
                      .fullWidth = true,
                      .autoStartRecording = false,
                      .onRecorded = [self](events::KeyCode, events::ModifierFlags flags) {
                          // The key code is dropped, since only the modifier matters here; the
                          // digits come from the Dock order.
                          if (self) self->modifierRecorded(flags);
                      },
                      .onCleared = [self] {
                          if (self) self->modifierCleared();
                      }});
}

QString BatchAddAppsDialog::digitLabel(events::KeyCode keyCode)
{
    // Runs parallel to kDigitKeyCodes, index for index: the first code reads "1" and the tenth, at
    // index 9, reads "0". A change in the order of one needs the same change in the other.
    static const char* const labels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    const auto& codes = DockAutoListenManager::kDigitKeyCodes;
    const auto found = std::find(std::begin(codes), std::end(codes), keyCode);
    return found == std::end(codes) ? QString() : QString::fromLatin1(labels[found - std::begin(codes)]);
}

std::vector<DockApp> BatchAddAppsDialog::buildApps() const
{
    std::vector<DockApp> built;
    for (size_t i = 0; i < apps.size() && i < kMaxApps; ++i) {
        // The position alone picks the digit: with ⌘ recorded, the third app gets the third code
        // and so ⌘3. Without a modifier the entries are still built, with flags of 0, which is why
        // canSave tests the modifier separately.
        const events::KeyCode code = DockAutoListenManager::kDigitKeyCodes[i];
        built.push_back({apps[i].name, apps[i].bundleID, apps[i].path, code, recordedModifier,
                         modifierSymbols(recordedModifier) + keyDisplayName(code), DockApp::Source::manual, 0, false});
    }
    return built;
}

int BatchAddAppsDialog::alreadyAddedCount() const
{
    // Matches by bundle identifier, so an app that was renamed or moved still counts as added.
    return int(std::count_if(apps.begin(), apps.end(), [this](const DockBarApp& a) { return appStore.contains(a.bundleID); }));
}

// During the first scan the list is empty, so Save stays disabled even if a modifier is already
// recorded.
bool BatchAddAppsDialog::canSave() const { return recordedModifier != 0 && !buildApps().empty(); }

QString BatchAddAppsDialog::emptyNote() const
{
    if (loading) return L(QStringLiteral("正在扫描..."));
    return L(QStringLiteral("未读取到 Dock 栏应用"));
}

QString BatchAddAppsDialog::badge(size_t index) const
{
    return index < kMaxApps ? display + digitLabel(DockAutoListenManager::kDigitKeyCodes[index]) : QString();
}

QStringList BatchAddAppsDialog::hintArguments() const
{
    // Before anything is recorded ⌘ stands in, so the note still shows a complete example, ⌘1 to
    // ⌘0.
    const QString prefix = display.isEmpty() ? QStringLiteral("⌘") : display;
    return {L(QStringLiteral("组合键首键")), prefix + QStringLiteral("1"), prefix + QStringLiteral("0")};
}

QString BatchAddAppsDialog::hintText() const
{
    const QString source = QString::fromUtf8(kHintFormat);
    const QStringList values = hintArguments();
    if (auto filled = fillTextFormats(L(source), values)) return *filled;
    // The fallback can be dereferenced because the source text holds three placeholders and
    // hintArguments gives three values. Changing the number of either means changing the other.
    return *fillTextFormats(source, values);
}

std::vector<std::pair<int, int>> BatchAddAppsDialog::hintHighlights() const
{
    const QString text = hintText();
    std::vector<std::pair<int, int>> runs;
    for (const QString& value : hintArguments()) {
        const int at = text.indexOf(value);
        // The values are searched for in the finished text, because a translation may reorder
        // them. Only the first occurrence is marked. The filling checks just the number of
        // placeholders, so a translation may repeat one value and lack another, which is then
        // skipped.
        if (at >= 0) runs.emplace_back(at, int(value.size()));
    }
    return runs;
}

double BatchAddAppsDialog::noteTop() const
{
    // Without a grid, the note stands below the 75-point block that holds the empty note. The sum
    // follows the same steps as paintEvent, so both must change together.
    if (loading || apps.empty()) return recordFieldFrame().bottom() + 6 + 13 + 14 + 14 + 14 + 30 + 15 + 30 + 14;
    // Rounds up to full rows of five: 7 apps give (7 + 4) / 5 = 2 rows. Two rows take 2 × 72 less
    // the last spacing of 12, that is 132 points, and the note follows 14 below.
    const size_t rows = (apps.size() + 4) / 5;
    return cellFrame(0).top() + double(rows) * (kCellHeight + kCellRowSpacing) - kCellRowSpacing + 14;
}

// Serves both measuring and painting, so the frame reported for the note matches the drawn text.
// Text, formats and options must be set before the lines are made, since they decide where the
// text wraps.
double BatchAddAppsDialog::layOutNote(QTextLayout& layout, const QColor& accent) const
{
    layout.setText(hintText());
    layout.setFont(screens::systemFont(10, QFont::Normal));
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : hintHighlights()) {
        QTextCharFormat bold;
        bold.setFont(screens::systemFont(11, QFont::Bold));
        bold.setForeground(accent);
        formats.append({start, length, bold});
    }
    layout.setFormats(formats);
    QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading));
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    // Each line is placed below the sum of the earlier heights, as lines with the larger bold
    // values can be taller. An invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kSize.width() - 40);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QRectF BatchAddAppsDialog::noteFrame() const
{
    QTextLayout layout;
    // The colour does not affect the height, so an empty one will do for measuring.
    return {20, noteTop(), kSize.width() - 40, layOutNote(layout, QColor())};
}

void BatchAddAppsDialog::modifierRecorded(events::ModifierFlags flags)
{
    recordedModifier = flags;
    display = modifierSymbols(flags);
    syncField();
    update();
}

void BatchAddAppsDialog::modifierCleared()
{
    recordedModifier = 0;
    display.clear();
    syncField();
    update();
}

// Does not test canSave itself; click does so before calling it, and another caller must do the
// same.
void BatchAddAppsDialog::save()
{
    const int already = alreadyAddedCount();
    if (already >= 1) {
        screens::Alert alert;
        alert.setAlertStyle(screens::AlertStyle::warning);
        alert.setMessageText(L(QStringLiteral("覆盖已添加应用的配置？")));
        alert.setInformativeText(localizedTextFormat(
            QStringLiteral("检测到 %@ 个应用已添加，保存后将按当前 Dock 顺序与录制的快捷键覆盖其配置，不在 Dock 栏的手动应用会保留。"),
            QString::number(already)));
        const int overwrite = alert.addButton(L(QStringLiteral("覆盖保存")));
        const int cancelButton = alert.addButton(L(QStringLiteral("取消")));
        // Return is moved to Cancel, so overwriting existing entries takes a deliberate choice of
        // the other button.
        alert.setKeyEquivalent(cancelButton, QStringLiteral("\r"));
        alert.setKeyEquivalent(overwrite, QString());
        if (alert.runModal() != screens::kAlertFirstButtonReturn + overwrite) return;
    }
    // Built only after the confirmation, from the apps and the modifier as they stand at that
    // moment.
    appStore.syncBatchApps(buildApps());
    // Set before the dismissal, so that a callback asking didSave can tell Save from Cancel.
    saved = true;
    cancel();
}

void BatchAddAppsDialog::cancel()
{
    // Save and Cancel both end here. The callback is copied because it may destroy the dialog, and
    // with it `onDismiss`, while it is still running.
    const std::function<void()> dismiss = onDismiss;
    if (dismiss) dismiss();
}

QRectF BatchAddAppsDialog::recordFieldFrame() const
{
    return {20, kBatchFieldTop, kSize.width() - 40, field ? double(field->sizeHint().height()) : 28.0};
}

QRectF BatchAddAppsDialog::cellFrame(size_t index) const
{
    const double gridTop = recordFieldFrame().bottom() + 6 + 13 + 14 + 14 + 14;
    const double width = (kSize.width() - 40) / 5;
    // Five columns of (460 - 40) / 5 = 84 points. Index 6 falls in column 1 of row 1: its left
    // edge is 20 + 84 = 104 and its top is 72 below the grid's. Right to left, the same cell
    // starts at 460 - 104 - 84 = 272.
    const QRectF cell(20 + double(index % 5) * width, gridTop + double(index / 5) * (kCellHeight + kCellRowSpacing), width,
                      kCellHeight);
    return inDirection(cell, kSize.width(), layoutDirection());
}

QRectF BatchAddAppsDialog::saveButtonFrame() const { return footerButtonFrame(kSize, 0, layoutDirection()); }

QRectF BatchAddAppsDialog::cancelButtonFrame() const { return footerButtonFrame(kSize, 1, layoutDirection()); }

void BatchAddAppsDialog::click(QPointF point)
{
    // Returns at once, since the dialog may be gone after the dismissal.
    if (cancelButtonFrame().contains(point)) return cancel();
    if (saveButtonFrame().contains(point)) {
        if (canSave()) save(); // else the button is disabled
        return;
    }
    if (recordFieldFrame().contains(point)) {
        clickChild(*field, point);
    }
}

void BatchAddAppsDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    prepareDialogPainter(p);
    // Right to left, texts start at the right (Qt::AlignLeading) and the grid runs from the right.
    p.setLayoutDirection(layoutDirection());
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QColor primary = DynamicColor::label().resolved(appearance);
    const QColor secondary = DynamicColor::secondaryLabel().resolved(appearance);
    const QColor accent = DynamicColor::systemBlue().resolved(appearance);
    const double width = kSize.width();
    const double inner = width - 40;

    p.setPen(primary);
    p.setFont(screens::systemFont(15, QFont::DemiBold));
    p.drawText(QRectF(20, 18, inner, 20), Qt::AlignLeading | Qt::AlignVCenter, L(QStringLiteral("批量新增")));

    p.setPen(secondary);
    p.setFont(screens::systemFont(11, QFont::Normal));
    p.drawText(QRectF(20, kModifierLabelTop, inner, 14), Qt::AlignLeading | Qt::AlignVCenter, L(QStringLiteral("组合键首键")));
    const QRectF fieldFrame = recordFieldFrame();
    p.setPen(withOpacity(primary, 0.25));
    p.setFont(screens::systemFont(10, QFont::Normal));
    p.drawText(QRectF(20, fieldFrame.bottom() + 6, inner, 13), Qt::AlignLeading | Qt::AlignVCenter,
               L(QStringLiteral("只需录入一个修饰键（⌘ / ⌥ / ⌃ / ⇧），作为组合键的首键。")));

    const double appsLabelTop = fieldFrame.bottom() + 6 + 13 + 14;
    p.setPen(secondary);
    p.setFont(screens::systemFont(11, QFont::Normal));
    p.drawText(QRectF(20, appsLabelTop, inner, 14), Qt::AlignLeading | Qt::AlignVCenter, L(QStringLiteral("应用（按当前 Dock 栏排序）")));
    if (loading || apps.empty()) {
        p.setFont(screens::systemFont(12, QFont::Normal));
        p.drawText(QRectF(20, appsLabelTop + 14 + 14, inner, 30 + 15 + 30), Qt::AlignCenter, emptyNote());
    } else {
        // Loading keeps at most ten apps, so the grid has no more than two rows and each cell has
        // a digit for its badge.
        for (size_t i = 0; i < apps.size(); ++i) {
            const QRectF cell = cellFrame(i);
            const QRectF iconRect(cell.center().x() - 22, cell.top(), 44, 44);
            if (const QImage* icon = cellIcons.icon(apps[i].path)) p.drawImage(iconRect, *icon);
            else p.fillRect(iconRect.adjusted(4, 4, -4, -4), withOpacity(primary, 0.08));
            p.setFont(screens::systemFont(9, QFont::Medium));
            const QString text = badge(i);
            // Measured with the font set just above, so that line must stay first; the extra 8
            // leaves 4 points on either side of the text.
            const double badgeWidth = QFontMetricsF(p.font()).horizontalAdvance(text) + 8;
            // On the icon's trailing top corner.
            const double corner = layoutDirection() == Qt::RightToLeft ? iconRect.left() - 4 : iconRect.right() + 4;
            // Centred 4 points outside the icon's edge and reaching 11 above its top. That fits in
            // the 12 points between rows, so a badge in the second row stays clear of the names in
            // the first.
            const QRectF badgeRect(corner - badgeWidth / 2, iconRect.top() - 5 - 6, badgeWidth, 13);
            QPainterPath capsule;
            capsule.addRoundedRect(badgeRect, 6.5, 6.5);
            p.fillPath(capsule, withOpacity(appearance == screens::Appearance::dark ? QColor(40, 40, 40) : QColor(250, 250, 250), 0.85));
            p.setPen(secondary);
            p.drawText(badgeRect, Qt::AlignCenter, text);
            p.setFont(screens::systemFont(10, QFont::Normal));
            p.drawText(QRectF(cell.left(), iconRect.bottom() + 3, cell.width(), 13), Qt::AlignCenter,
                       QFontMetricsF(p.font()).elidedText(apps[i].name, Qt::ElideRight, cell.width()));
        }
    }

    // The note, its three values bold in the accent colour.
    QTextLayout layout;
    // Laid out again with the real accent colour; the height was already settled by noteTop and is
    // not needed here.
    layOutNote(layout, accent);
    p.setPen(secondary);
    layout.draw(&p, QPointF(20, noteTop()));

    // The divider stands at 420 - 48 - 1 = 371, directly above the footer.
    const double footerTop = kSize.height() - kBatchFooterHeight - 1;
    p.fillRect(QRectF(0, footerTop, width, 1), withOpacity(primary, 0.1));
    p.setFont(screens::systemFont(13, QFont::Normal));
    // Save is drawn as enabled by the same canSave test that click applies, so a button that looks
    // disabled also ignores the click.
    for (const auto& [frame, text, isDefault, enabled] :
         {std::tuple{cancelButtonFrame(), L(QStringLiteral("取消")), false, true},
          std::tuple{saveButtonFrame(), L(QStringLiteral("保存")), true, canSave()}}) {
        paintDialogButton(p, frame, text, isDefault, enabled, appearance);
    }
}

} // namespace velmor
