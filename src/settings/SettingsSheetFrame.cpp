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
#include <QVBoxLayout>

namespace velmor {

namespace {

QFrame* sheetDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 30);"));
    return line;
}

} // namespace

SettingsSheetFrame::SettingsSheetFrame(const QString& titleSource, QWidget* parent) : QWidget(parent), titleText(titleSource)
{
    setFocusPolicy(Qt::StrongFocus);
    new AppearanceObserver(*this, [this] { update(); });
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    localized = new SettingsRowTexts(*this);
    header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 14);
    title = new PictureLabel(this);
    appFont(*title, kTitlePoints, QFont::DemiBold);
    localized->text(titleSource, [label = title](const QString& text) { label->setText(text); });
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(sheetDivider(this));
    column->addWidget(sheetDivider(this));

    footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    footer->addStretch(1);
    column->addLayout(footer);
}

void SettingsSheetFrame::setContent(QWidget* content)
{
    // Between the two dividers.
    column->insertWidget(2, content, 1);
}

void SettingsSheetFrame::addHeaderAccessory(QWidget* accessory) { header->addWidget(accessory); }

QAbstractButton* SettingsSheetFrame::addButton(const QString& label, bool primary, bool returnKey, bool escapeKey,
                                               std::function<void()> action)
{
    auto* button = new DialogButton(label, {primary ? DialogButtonRole::primary : DialogButtonRole::secondary}, this);
    localized->text(label, [button](const QString& text) {
        button->setText(text);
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

void SettingsSheetFrame::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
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
    if (dismiss) dismiss();
    else QWidget::close();
}

} // namespace velmor
