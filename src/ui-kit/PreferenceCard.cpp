/*
 * Builds a settings card as a column: a header with icon and title, a body that holds the rows,
 * and a footer if there is text for one. The body is drawn in layers, with its own fill at the
 * back, the row group above it and a click-through sheen in front. Fill and sheen are painted by
 * the card's static functions, reached through banded pictures. Text colours are set apart from
 * this, by followAppearance, once at construction and again when the appearance changes.
 */
#include "ui-kit/PreferenceCard.h"

#include "ui-kit/AppFont.h"
#include "ui-kit/BandedPixelPicture.h"
#include "ui-kit/PixelPicture.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PreferenceGroupIcon.h"
#include "ui-kit/PreferenceRowGroup.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

// Fills its frame with the card's layered fill.
class CardBackgroundView : public QWidget {
public:
    CardBackgroundView(double cornerRadius, QWidget* parent) : QWidget(parent), radius(cornerRadius)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // A repaint is enough, because paintEvent looks up the appearance afresh and it is part of
        // the picture's key.
        new AppearanceObserver(*this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const screens::Appearance appearance = effectiveAppearance(*this);
        // The fill looks the same at every height, so the cards of one width share its pictures.
        const QString look = QStringLiteral("%1 %2 %3").arg(screens::rawValue(appearance)).arg(radius).arg(width());
        // One set serves every card background in the process, which is why radius and appearance
        // are in the key beside the width. The set holds 16 looks; a seventeenth clears it and the
        // pictures are made again as cards repaint.
        static SharedPictures<BandedPixelPicture> shared;
        // Twice the radius is set aside at the top and at the bottom for the corners, so a radius
        // of 10 gives bands of 20. The drawing must fill the frame it is handed, not this widget's
        // rect.
        drawThroughBandedPicture(painter, QRectF(rect()), 2 * radius, 2 * radius, look, shared[look],
                                 [&](QPainter& p, const QRectF& frame) {
                                     PreferenceCard::paintCardBackground(p, frame, radius, appearance);
                                 },
                                 true);
    }

private:
    double radius;
};

// The sheen over the body's upper part and the hairline along its edge, in front of the rows.
class CardSheen : public QWidget {
public:
    explicit CardSheen(QWidget* body) : QWidget(body)
    {
        // The sheen covers the whole body, so without this it would take the clicks meant for the
        // rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        // No layout manages the sheen, so it watches the body's events to keep its size and its
        // place in front.
        body->installEventFilter(this);
        setGeometry(body->rect());
        raise();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) setGeometry(QRect(QPoint(0, 0), static_cast<QResizeEvent*>(event)->size()));
        // A child added later would be stacked above the sheen, so it moves back to the front each
        // time.
        if (event->type() == QEvent::ChildAdded) raise();
        // The body must still handle these events itself, so none is swallowed.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        PreferenceCard::drawCardSheen(painter, QRectF(rect()), PreferenceCard::kCornerRadius, picture);
    }

private:
    BandedPixelPicture picture;
};

// Sets the font but no colour: followAppearance supplies that through the palette, so a label made
// here stays in the default text colour until it runs.
QLabel* secondaryText(const QString& text, double size, QFont::Weight weight, QWidget* parent)
{
    auto* label = new PictureLabel(text, parent);
    appFont(*label, size, weight);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

PreferenceCard::PreferenceCard(const QString& titleText, const QString& iconName, const QColor& tint,
                               std::optional<QString> footerText, Padding padding, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(kSpacing));

    headerView = new QWidget(this);
    headerLayout = new QHBoxLayout(headerView);
    headerLayout->setContentsMargins(2, 0, 2, 0);
    headerLayout->setSpacing(7);
    iconView = new PreferenceGroupIcon(iconName, tint, headerView);
    title = secondaryText(titleText, 11, QFont::Medium, headerView);
    headerLayout->addWidget(iconView, 0, Qt::AlignVCenter);
    headerLayout->addWidget(title, 0, Qt::AlignVCenter);
    // The stretch keeps icon and title at the leading edge and pushes an accessory added after it
    // to the trailing edge.
    headerLayout->addStretch(1);
    column->addWidget(headerView);

    // The sheen draws with the same kCornerRadius, so the outlines of fill and border match.
    bodyView = new CardBackgroundView(kCornerRadius, this);
    auto* bodyLayout = new QVBoxLayout(bodyView);
    bodyLayout->setContentsMargins(int(padding.horizontal), int(padding.top), int(padding.horizontal), int(padding.bottom));
    bodyLayout->setSpacing(0);
    rows = new PreferenceRowGroup(bodyView);
    bodyLayout->addWidget(rows);
    // The body is the sheen's parent and deletes it, so no pointer is kept. The rows already exist
    // at this point and end up beneath it.
    new CardSheen(bodyView);
    column->addWidget(bodyView);

    if (footerText) {
        footer = secondaryText(*footerText, 10, QFont::Normal, this);
        footer->setWordWrap(true);
        footer->setContentsMargins(int(kFooterInset), 0, int(kFooterInset), 0);
        column->addWidget(footer);
    }

    new AppearanceObserver(*this, [this] { followAppearance(); });
    // The first colours are set by hand here. This has to follow the creation of the labels, since
    // the title is used without a check.
    followAppearance();
}

void PreferenceCard::addRow(QWidget* row) { rows->addRow(row); }

// Takes ownership of the view: it becomes a child of the header, and is deleted when the next
// accessory is set. Null only removes the present one.
void PreferenceCard::setHeaderAccessory(QWidget* view)
{
    delete accessory;
    accessory = view;
    if (view) headerLayout->addWidget(view, 0, Qt::AlignVCenter);
}

void PreferenceCard::followAppearance()
{
    // Works on a copy of the card's palette, so the card itself keeps its colours. WindowText is
    // the role labels draw their text in by default, and setting it without a group covers active,
    // inactive and disabled alike.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(effectiveAppearance(*this)));
    title->setPalette(palette);
    if (footer) footer->setPalette(palette);
}

// Lays three faint fills over one another: white at 12%, blue at 1% and black at 1.5%. Together
// they cover about 14%, as 1 - 0.88 × 0.99 × 0.985 is 0.142, so what lies behind the card stays
// visible. Only the blue depends on the appearance.
void PreferenceCard::paintCardBackground(QPainter& painter, const QRectF& rect, double cornerRadius,
                                         screens::Appearance appearance)
{
    const QPainterPath shape = continuousRoundedRect(rect, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.12f));
    painter.fillPath(shape, withOpacity(DynamicColor::systemBlue().resolved(appearance), 0.01));
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.015f));
    painter.restore();
}

void PreferenceCard::paintCardSheen(QPainter& painter, const QRectF& frame, double cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs straight down and ends at kSheenReach of the height. Past its end Qt
    // continues the last colour, here fully transparent, so filling the whole shape adds nothing
    // further down.
    QLinearGradient sheen(QPointF(frame.center().x(), frame.top()),
                          QPointF(frame.center().x(), frame.top() + frame.height() * kSheenReach));
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(kSheenOpacity)));
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillPath(continuousRoundedRect(frame, cornerRadius), sheen);

    QPen border(QColor::fromRgbF(1, 1, 1, float(kBorderOpacity)), kBorderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.strokePath(continuousRoundedBorder(frame, cornerRadius, kBorderWidth), border);
    painter.restore();
}

void PreferenceCard::drawCardSheen(QPainter& painter, const QRectF& frame, double cornerRadius, BandedPixelPicture& picture)
{
    // Below the sheen's reach and above the lower corners only the border's sides are drawn.
    const double corners = 2 * cornerRadius;
    // The upper band must hold both the corners and the whole fade, so it takes the larger: with a
    // radius of 10 and a fade of 50 it is 50, with a fade of 15 it is 20. The look text is
    // constant because the sheen is white in either appearance. It does not carry the radius, so a
    // picture belongs to one corner radius.
    drawThroughBandedPicture(painter, frame, std::max(corners, frame.height() * kSheenReach), corners, QStringLiteral("sheen"),
                             picture, [&](QPainter& p, const QRectF& made) { paintCardSheen(p, made, cornerRadius); });
}

// Offers the card's fill alone, without rows or sheen, as a plain widget owned by its parent.
QWidget* PreferenceCard::cardBackground(double cornerRadius, QWidget* parent)
{
    return new CardBackgroundView(cornerRadius, parent);
}

} // namespace velmor
