/*
 * Draws the info symbol and runs the life of one help bubble. A click goes through setShowHelp,
 * which makes the bubble on first use and reuses it afterwards. The shown flag turns true here but
 * turns false in the bubble's onClosed callback, so a close by an outside click and one by this
 * button end in the same state.
 */
#include "settings/SettingsHelpButton.h"

#include "platform/screens/SystemSymbols.h"
#include "settings/SettingsHelpPopover.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PixelPicture.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>

namespace velmor {

namespace {

// The tertiary foreground style.
DynamicColor tertiaryLabel() { return DynamicColor(QColor(0, 0, 0, 66), QColor(255, 255, 255, 64)); }

} // namespace

SettingsHelpButton::SettingsHelpButton(const QString& text, QWidget* parent) : QAbstractButton(parent), help(text)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QAbstractButton::clicked, this, [this] { setShowHelp(!popoverShown); });
    new AppearanceObserver(*this, [this] { update(); });
}

SettingsHelpButton::~SettingsHelpButton()
{
    // The bubble is a child, deleted by the base class after this class's members are gone.
    // Dropping the callback keeps a late hide from reaching them.
    if (bubble) bubble->onClosed = nullptr;
}

void SettingsHelpButton::setHelpText(const QString& text)
{
    help = text;
    if (bubble) bubble->setText(text);
}

// A closed bubble is kept for reuse, so the pointer alone does not tell whether it is open; the
// flag does.
SettingsHelpPopover* SettingsHelpButton::popover() const { return popoverShown ? bubble.data() : nullptr; }

void SettingsHelpButton::setShowHelp(bool show)
{
    if (show == popoverShown) return;
    if (!show) {
        // The flag is not touched here: close() hides the bubble, whose hide event calls onClosed,
        // and that clears it.
        if (bubble) bubble->close();
        return;
    }
    if (!bubble) {
        bubble = new SettingsHelpPopover(this);
        bubble->onClosed = [this] {
            popoverShown = false;
            update();
        };
    }
    // The text goes in before present, which measures it to place the bubble.
    bubble->setText(help);
    popoverShown = true;
    // The arrow points at the middle of the button's top edge: (8, 0) in a button 16 wide, turned
    // into global coordinates.
    bubble->present(mapToGlobal(QPoint(width() / 2, 0)));
    update();
}

void SettingsHelpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const std::optional<QChar> glyph = screens::SystemSymbols::glyph(QStringLiteral("info.circle"));
    if (!glyph) return;
    const QColor colour = tertiaryLabel().resolved(effectiveAppearance(*this));
    // Every help button of a page looks alike: they share one picture of the symbol.
    const QString look = QStringLiteral("%1 %2 %3x%4").arg(*glyph).arg(colour.rgba()).arg(width()).arg(height());
    static SharedPictures<PixelPicture> shared;
    // The look is the key of the shared picture, so whatever changes the drawing must be part of
    // it. The appearance counts through the resolved colour; the symbol's size is constant and can
    // stay out.
    drawThroughPicture(painter, QRectF(rect()), look, shared[look], [&](QPainter& p) {
        p.setFont(screens::SystemSymbols::font(kSymbolPoints, QFont::Normal));
        p.setPen(colour);
        p.drawText(QRectF(rect()), Qt::AlignCenter, QString(*glyph));
    });
}

} // namespace velmor
