/*
 * Lists the permissions still missing as a strip of warning lines, each with a button that leads
 * to granting it. The whole layout is derived from the missing list by lines(), and painting, the
 * strip's frame and the hit test all go through it, so what is drawn and what can be pressed
 * agree. The strip asks for the permissions' state again when the application becomes active or
 * after a successful login registration, then announces that its geometry may have changed. Line
 * rectangles are relative to the strip's corner and must be moved by the frame's origin to become
 * widget coordinates.
 */
#include "main-window/PermissionStickyBar.h"

#include "main-window/MainViewTrace.h"
#include "main-window/MainWindowPaint.h"
#include "platform/ax/Accessibility.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/screens/SystemFont.h"
#include "platform/screens/SystemSymbols.h"
#include "platform/system/System.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QFontMetricsF>
#include <QPaintEvent>

namespace velmor {

namespace {

constexpr double kLinePaddingX = 12;
constexpr double kLinePaddingY = 7;
constexpr double kLineSpacing = 8;
constexpr double kButtonPaddingX = 8;
constexpr double kButtonHeight = 20;
const QColor kOrange(255, 149, 0);

QFont lineFont() { return screens::systemFont(11, QFont::Normal); }
QFont buttonFont() { return screens::systemFont(11, QFont::Normal); }
QFont warningFont() { return screens::SystemSymbols::font(12, QFont::Normal); }
QString warningGlyph()
{
    return QString(screens::SystemSymbols::glyph(QStringLiteral("exclamationmark.triangle.fill")).value_or(QChar()));
}

} // namespace

// The missing list is taken as given, with no query here; the watched list is what later refreshes
// check.
PermissionStickyBar::PermissionStickyBar(std::vector<AppPermission> permissions, std::vector<AppPermission> initiallyMissing,
                                         QWidget* parent)
    : QWidget(parent), watched(std::move(permissions)), missingNow(std::move(initiallyMissing))
{
    // Mouse events pass through to what lies below, so presses reach the strip through click().
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto& centre = notifications::defaultCenter();
    // Permissions are granted outside the application, so coming back to it is the moment to look
    // again.
    activeObservation = notifications::Observation(
        centre, centre.addObserver(notifications::kApplicationDidBecomeActive, [this](const auto&) { refresh(); }));
    // Translated texts differ in width and wrapping, so a new language can change the strip's
    // height as well as its words.
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        emit geometryChanged();
        update();
    });
}

bool PermissionStickyBar::isGranted(AppPermission permission) { return permissions::isGranted(permission); }

std::vector<AppPermission> PermissionStickyBar::missingOf(const std::vector<AppPermission>& permissions)
{
    std::vector<AppPermission> missing;
    for (AppPermission p : permissions)
        if (!isGranted(p)) missing.push_back(p);
    return missing;
}

void PermissionStickyBar::refresh()
{
    // The whole watched list is asked again, so a permission that was withdrawn reappears, not
    // just granted ones vanish.
    missingNow = missingOf(watched);
    traceMainView(QStringLiteral("permissionRefresh"), [&] {
        platform::ValueArray names;
        for (AppPermission p : missingNow) names.push_back(caseName(p));
        return platform::ValueDict{{QStringLiteral("missing"), names}};
    });
    emit geometryChanged();
    update();
}

QString PermissionStickyBar::lineText(AppPermission permission) { return permissionExplanation(permission); }

QString PermissionStickyBar::buttonTitle(AppPermission permission)
{
    return permission == AppPermission::launchAtLogin ? L(QStringLiteral("开启")) : L(QStringLiteral("前往设置"));
}

std::vector<PermissionStickyBar::Line> PermissionStickyBar::lines() const
{
    std::vector<Line> out;
    const QFontMetricsF text(lineFont());
    const QFontMetricsF button(buttonFont());
    const double iconWidth = QFontMetricsF(warningFont()).horizontalAdvance(warningGlyph());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double y = 0;
    for (size_t index = 0; index < missingNow.size(); ++index) {
        const AppPermission p = missingNow[index];
        const double buttonWidth = button.horizontalAdvance(buttonTitle(p)) + 2 * kButtonPaddingX;
        // Icon, text, a spacer of at least 8 and the button, 8 apart.
        const double textWidth = kWidth - 2 * kLinePaddingX - iconWidth - buttonWidth - 3 * kLineSpacing - 8;
        // The height of 1000 is just room for wrapping; the returned bounds hold the height the
        // text really takes.
        const QRectF textBounds =
            text.boundingRect(QRectF(0, 0, textWidth, 1000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, lineText(p));
        // The tallest of text, button and icon sets the line. A text 14 high gives way to the
        // button's 20, so the frame is 20 + 2 × 7 = 34; a wrapped text of 28 makes it 42.
        const double contentHeight = std::max({textBounds.height(), kButtonHeight, text.height()});
        Line line{p, QRectF(0, y, kWidth, contentHeight + 2 * kLinePaddingY), {}, {}, {}};
        const double middle = y + kLinePaddingY + contentHeight / 2;
        double x = kLinePaddingX;
        auto place = [&](double width, double height) {
            QRectF r(x, middle - height / 2, width, height);
            // x advances as if the layout ran left to right, and each finished rectangle is
            // mirrored: an icon 12 from the left edge ends up 12 from the right one.
            if (rtl) r.moveLeft(kWidth - r.right());
            x += width + kLineSpacing;
            return r;
        };
        line.icon = place(iconWidth, text.height());
        line.text = place(textWidth, textBounds.height());
        // The button is measured from the far edge instead of following the text, so it ends at
        // the padding whatever its width.
        line.button = QRectF(rtl ? kLinePaddingX : kWidth - kLinePaddingX - buttonWidth, middle - kButtonHeight / 2,
                             buttonWidth, kButtonHeight);
        out.push_back(line);
        y += line.frame.height() + (index + 1 < missingNow.size() ? 1 : 0);
    }
    return out;
}

void PermissionStickyBar::place(QPointF topCentre)
{
    // Placing does not emit geometryChanged(), so an owner may call it in answer to that signal
    // without going round in circles.
    if (top == topCentre) return;
    top = topCentre;
    update();
}

QRectF PermissionStickyBar::frame() const
{
    const std::vector<Line> all = lines();
    // With nothing missing the height is 0, so the frame contains no point and clicks fall
    // through.
    const double height = all.empty() ? 0 : all.back().frame.bottom();
    return {top.x() - kWidth / 2, top.y(), kWidth, height};
}

std::optional<QRectF> PermissionStickyBar::buttonFrame(AppPermission permission) const
{
    const QPointF origin = frame().topLeft();
    for (const Line& line : lines())
        if (line.permission == permission) return line.button.translated(origin);
    return std::nullopt;
}

bool PermissionStickyBar::click(QPointF point)
{
    // The result tells whether the strip took the click. Inside the frame that is true even beside
    // the buttons, so the click does not count for what lies underneath.
    if (!frame().contains(point)) return false;
    // The loop runs over a copy because press() can refresh the strip, which replaces missingNow.
    for (AppPermission p : std::vector<AppPermission>(missingNow)) {
        const std::optional<QRectF> button = buttonFrame(p);
        if (button && button->contains(point)) {
            press(p);
            break;
        }
    }
    return true;
}

void PermissionStickyBar::press(AppPermission permission)
{
    if (permission == AppPermission::launchAtLogin) {
        // A successful registration happens without leaving the application, so no activation
        // would follow to update the strip and it is refreshed here. If it fails, the system
        // settings open as for the other permissions.
        if (permissions::registerLaunchAtLogin(permission)) refresh();
        else permissions::openSystemSettings(permission);
        return;
    }
    permissions::openSystemSettings(permission);
}

void PermissionStickyBar::paintEvent(QPaintEvent* event)
{
    const std::vector<Line> all = lines();
    if (all.empty()) return;
    constexpr double kShadowRadius = 16;
    const QPointF shadowOffset(0, 6);
    const QRectF f = frame();
    // The strip covers the window but draws only here: a repaint elsewhere (a hover on the dock)
    // finds nothing of it to draw.
    const double reach = 2 * kShadowRadius + 1;
    // The bounds join the card with its shifted shadow and add 33 on each side, so the area
    // reaches 33 above the card and 39 below it.
    const QRectF drawn = f.united(f.translated(shadowOffset)).adjusted(-reach, -reach, reach, reach);
    if (!event->region().intersects(drawn.toAlignedRect())) return;
    QPainter p(this);
    // The leading alignment of the text below follows the painter's direction, so it has to match
    // the widget's.
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QPainterPath card = mainpaint::roundedRect(f, kCornerRadius);
    mainpaint::softShadow(p, card, mainpaint::black(0.18), kShadowRadius, shadowOffset);
    // The strip is translucent: it lies on the window's backdrop colour.
    p.fillPath(card, DynamicColor::windowBackground().resolved(appearance));
    p.fillPath(card, withOpacity(kOrange, 0.12));
    p.save();
    // The clip is set before the translation because the card is in widget coordinates, while the
    // line rectangles drawn afterwards start at the strip's corner.
    p.setClipPath(card);
    p.translate(f.topLeft());
    const QColor primary = DynamicColor::label().resolved(appearance);
    for (size_t i = 0; i < all.size(); ++i) {
        const Line& line = all[i];
        p.setFont(warningFont());
        p.setPen(kOrange);
        p.drawText(line.icon, Qt::AlignCenter, warningGlyph());
        p.setFont(lineFont());
        p.setPen(primary);
        p.drawText(line.text, Qt::TextWordWrap | Qt::AlignLeading | Qt::AlignVCenter, lineText(line.permission));
        const QPainterPath button = mainpaint::roundedRect(line.button, 5);
        p.fillPath(button, appearance == screens::Appearance::dark ? QColor(255, 255, 255, 40) : QColor(255, 255, 255, 230));
        QPen edge(withOpacity(primary, 0.18));
        edge.setWidthF(0.5);
        p.setPen(edge);
        p.drawPath(button);
        p.setFont(buttonFont());
        p.setPen(primary);
        p.drawText(line.button, Qt::AlignCenter, buttonTitle(line.permission));
        // The divider fills the one-point gap that lines() leaves between two frames, so the last
        // line gets none.
        if (i + 1 < all.size())
            p.fillRect(QRectF(0, line.frame.bottom(), kWidth, 1), withOpacity(primary, 0.12));
    }
    p.restore();
}

} // namespace velmor
