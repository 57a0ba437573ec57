#include "main-window/SettingsLayerContent.h"

#include "main-window/AppRouter.h"
#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PreferenceCard.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace velmor {

SettingsLayerContent::SettingsLayerContent(AppRouter& appRouter, QWidget* parent) : QWidget(parent), router(appRouter)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    ignoredAppsCard = new PreferenceCard(L(QStringLiteral("全局面板忽略 App")), QStringLiteral("eye.slash.fill"),
                                         QColor(255, 149, 0),
                                         L(QStringLiteral("在全 App 组合键唤出的面板中，不统计这些 App 的窗口。")));
    auto* add = new QLabel(QString(screens::SystemSymbols::glyph(QStringLiteral("plus")).value_or(QChar())));
    add->setFont(screens::SystemSymbols::font(10, QFont::DemiBold));
    add->setFixedSize(22, 22);
    add->setAlignment(Qt::AlignCenter);
    add->setToolTip(L(QStringLiteral("添加忽略 App")));
    QPalette palette = add->palette();
    palette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().light());
    add->setPalette(palette);
    ignoredAppsCard->setHeaderAccessory(add);
    ignoredAppsCard->setFixedWidth(372);
    layout->addWidget(ignoredAppsCard, 0, Qt::AlignLeading | Qt::AlignTop);
    layout->addStretch();
}

QRectF SettingsLayerContent::addButtonFrame() const
{
    // The card is drawn and hit-tested without being shown, and hidden widgets get no resize
    // events: the layouts run on demand, outermost first.
    if (layout()) layout()->activate();
    for (QWidget* child : findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
    QWidget* accessory = ignoredAppsCard->headerAccessory();
    if (!accessory) return {};
    return QRectF(accessory->mapTo(this, QPoint(0, 0)), QSizeF(accessory->size()));
}

void SettingsLayerContent::click(QPointF point)
{
    if (addButtonFrame().contains(point)) router.setIgnoredAppsPickerPresented(true);
}

} // namespace velmor
