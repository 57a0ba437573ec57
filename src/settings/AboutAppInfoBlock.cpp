/*
 * Lays out and paints the application banner: an icon view on the leading side, the name above the
 * description beside it, and the card background behind them. The constructor builds the children
 * and then runs both follow methods once; later they run again when the appearance or the layout
 * direction changes. Colours reach the labels through their palettes, while the background is
 * painted by the widget itself and takes the appearance anew at each paint.
 */
#include "settings/AboutAppInfoBlock.h"

#include "platform/workspace/OwnIcon.h"
#include "services/AppBundleInfo.h"
#include "settings/SettingsRowTexts.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PreferenceCard.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

// The application icon stretched into its square with smooth scaling.
class AboutIconView : public QWidget {
public:
    explicit AboutIconView(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(AboutAppInfoBlock::kIconSide, AboutAppInfoBlock::kIconSide);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage image = AboutAppInfoBlock::applicationIcon();
        // Without an icon the square stays transparent, and its fixed size still holds the place
        // in the row.
        if (image.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRectF(rect()), image);
    }
};

} // namespace

QString AboutAppInfoBlock::displayName() { return appDisplayName(); }

// Asks for twice the side, 104 for the 52-point square, so the picture has detail to spare on a
// high-density display.
QImage AboutAppInfoBlock::applicationIcon() { return workspace::own::applicationIconImage(2 * kIconSide); }

AboutAppInfoBlock::AboutAppInfoBlock(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    icon = new AboutIconView(this);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->setContentsMargins(0, 0, 0, 0);
    name = new PictureLabel(displayName(), this);
    appFont(*name, 15, QFont::DemiBold);
    description = new PictureLabel(this);
    appFont(*description, 11, QFont::Normal);
    description->setWordWrap(true);
    texts->addWidget(name);
    texts->addWidget(description);
    // The stretch of 1 gives the texts all the width the icon leaves, and the description wraps
    // within it.
    row->addLayout(texts, 1);

    (new SettingsRowTexts(*this))->text(kDescription, [label = description](const QString& text) { label->setText(text); });
    new AppearanceObserver(*this, [this] { followAppearance(); });
    // Both follow methods use `name`, and followAppearance also `description`, so they come after
    // the labels are made.
    followAppearance();
    followLayoutDirection();
}

void AboutAppInfoBlock::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) followLayoutDirection();
}

void AboutAppInfoBlock::followLayoutDirection()
{
    // A label aligns its text by the text's own direction: the name is put at the leading edge of
    // the interface instead.
    const Qt::Alignment leading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute keeps Qt from mirroring the choice a second time: in a right-to-left interface
    // a plain AlignRight would end up on the left.
    name->setAlignment(leading | Qt::AlignAbsolute | Qt::AlignVCenter);
}

QRectF AboutAppInfoBlock::iconFrame() const { return QRectF(icon->geometry()); }

void AboutAppInfoBlock::followAppearance()
{
    const screens::Appearance appearance = effectiveAppearance(*this);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, DynamicColor::label().resolved(appearance));
    name->setPalette(palette);
    // The same palette copy serves both labels; only its WindowText colour is replaced in between.
    palette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(appearance));
    description->setPalette(palette);
    // The new palettes take care of the labels only; the card fill and sheen belong to this widget
    // and need a repaint of their own.
    update();
}

void AboutAppInfoBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame(rect());
    const screens::Appearance appearance = effectiveAppearance(*this);
    // Below the sheen's reach and above the lower corners every row is alike.
    const double corners = 2 * kCornerRadius;
    // The top band must hold both the rounded corners and the sheen. The corners take 2 * 14 = 28
    // points; a sheen over 14 % of the height outgrows that only above 200 points, so a banner 100
    // high uses 28 and one 300 high uses 42.
    drawThroughBandedPicture(painter, frame, std::max(corners, frame.height() * PreferenceCard::kSheenReach), corners,
                             screens::rawValue(appearance), picture, [&](QPainter& p, const QRectF& made) {
                                 PreferenceCard::paintCardBackground(p, made, kCornerRadius, appearance);
                                 PreferenceCard::paintCardSheen(p, made, kCornerRadius);
                             });
}

} // namespace velmor
