/*
 * Builds a sheet as a column of header, divider, content, divider and footer on a rounded
 * background. Texts go through one SettingsRowTexts, which sets them now and on each language
 * change, while coloured parts are remembered with their dynamic colour and tinted again when the
 * appearance changes. Footer buttons can be bound to Return and Escape, which the key handler
 * turns into ordinary clicks.
 */
#include "settings/SettingsSheetFrame.h"

#include "settings/SettingsRowTexts.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DialogButton.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmor {

namespace {

} // namespace

// Call this after the scroll area has its widget: QScrollArea::setWidget turns the widget's
// background filling on, and without a widget only the viewport is cleared.
void SettingsSheetFrame::seeThrough(QScrollArea& scroll)
{
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.viewport()->setAutoFillBackground(false);
    if (scroll.widget()) scroll.widget()->setAutoFillBackground(false);
}

QFrame* SettingsSheetFrame::divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain line frame is drawn in the palette's WindowText colour, the role that tint sets.
    tint(*line, DynamicColor::quaternaryLabel());
    return line;
}

SettingsSheetFrame::SettingsSheetFrame(const QString& titleSource, QWidget* parent) : QWidget(parent), titleText(titleSource)
{
    setFocusPolicy(Qt::StrongFocus);
    new AppearanceObserver(*this, [this] {
        followAppearance();
        update();
    });
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    localized = new SettingsRowTexts(*this);
    header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 14);
    title = new PictureLabel(this);
    appFont(*title, kTitlePoints, QFont::DemiBold);
    localized->text(titleSource, [label = title](const QString& text) { label->setText(text); });
    tint(*title, DynamicColor::label());
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(divider(this));
    column->addWidget(divider(this));

    footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    // The stretch comes first, so the buttons gather at the trailing end in the order they are
    // added.
    footer->addStretch(1);
    column->addLayout(footer);
}

// The header is item 0 and the first divider item 1, so inserting at 2 pushes the second divider
// and the footer down. The stretch of 1 gives the content the spare height.
void SettingsSheetFrame::setContent(QWidget* content)
{
    // Between the two dividers.
    column->insertWidget(2, content, 1);
}

void SettingsSheetFrame::addHeaderAccessory(QWidget* accessory) { header->addWidget(accessory); }

// The label is the source text, kept as the key for footerButton whatever the language. A later
// button asking for the same key takes it over from the earlier one.
QAbstractButton* SettingsSheetFrame::addButton(const QString& label, bool primary, bool returnKey, bool escapeKey,
                                               std::function<void()> action)
{
    auto* button = new DialogButton(label, {primary ? DialogButtonRole::primary : DialogButtonRole::secondary}, this);
    localized->text(label, [button](const QString& text) {
        button->setText(text);
        // A new text can need another width, so the layout has to ask for the size again.
        button->updateGeometry();
    });
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    footer->addWidget(button);
    buttons.emplace_back(label, button);
    if (returnKey) returnButton = button;
    if (escapeKey) escapeButton = button;
    return button;
}

QAbstractButton* SettingsSheetFrame::footerButton(const QString& label) const
{
    for (const auto& [source, button] : buttons)
        if (source == label) return button;
    return nullptr;
}

void SettingsSheetFrame::tint(QWidget& part, DynamicColor colour)
{
    // Rows a sheet builds again leave their parts' entries behind.
    std::erase_if(tinted, [](const auto& entry) { return entry.first.isNull(); });
    applyTint(part, colour);
    tinted.emplace_back(&part, std::move(colour));
}

// Resolves against the sheet's appearance, not the part's own, and changes only the text role of
// the palette.
void SettingsSheetFrame::applyTint(QWidget& part, const DynamicColor& colour) const
{
    QPalette palette = part.palette();
    palette.setColor(QPalette::WindowText, colour.resolved(effectiveAppearance(*this)));
    part.setPalette(palette);
}

void SettingsSheetFrame::followAppearance()
{
    // A part deleted since the last tint leaves a null pointer here, which is skipped.
    for (const auto& [part, colour] : tinted)
        if (part) applyTint(*part, colour);
}

void SettingsSheetFrame::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Key_Enter is the keypad's key. When no button is bound, or the bound one is disabled, the
    // event goes on to QWidget's own handling.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && returnButton && returnButton->isEnabled()) {
        returnButton->click();
        return;
    }
    if (key == Qt::Key_Escape && escapeButton && escapeButton->isEnabled()) {
        escapeButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsSheetFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, DynamicColor::windowBackground().resolved(effectiveAppearance(*this)));
}

void SettingsSheetFrame::close()
{
    // A dismiss callback replaces the normal closing entirely; QWidget::close runs only when none
    // is set.
    if (dismiss) dismiss();
    else QWidget::close();
}

} // namespace velmor
