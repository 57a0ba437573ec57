/*
 * Places the ignored-apps card in a padded column and turns points into the card's actions.
 * Geometry is brought up to date on demand: asking for the add button's frame runs the layouts
 * first. Hit-testing relies on this, as the frames of the row buttons are read after that call.
 */
#include "main-window/SettingsLayerContent.h"

#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/IgnoredAppRow.h"
#include "settings/SettingsSymbolButton.h"

#include <QLayout>
#include <QVBoxLayout>

namespace velmor {

namespace {
QRectF frameIn(const QWidget& view, const QWidget& ancestor)
{
    // mapTo() needs `ancestor` to be a parent of `view`, directly or further up.
    return QRectF(view.mapTo(&ancestor, QPoint(0, 0)), QSizeF(view.size()));
}
} // namespace

SettingsLayerContent::SettingsLayerContent(AppRouter& appRouter, QWidget* parent) : QWidget(parent), picker(appRouter)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    ignoredAppsCard = new GlobalIgnoredAppsSection(picker);
    ignoredAppsCard->setFixedWidth(379);
    layout->addWidget(ignoredAppsCard, 0, Qt::AlignLeading | Qt::AlignTop);
    layout->addStretch();
}

void SettingsLayerContent::layOut() const
{
    // The card is drawn and hit-tested without being shown, and hidden widgets get no resize
    // events: the layouts run on demand, outermost first.
    if (layout()) layout()->activate();
    for (QWidget* child : findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
}

QRectF SettingsLayerContent::addButtonFrame() const
{
    layOut();
    return frameIn(*ignoredAppsCard->addButton(), *this);
}

void SettingsLayerContent::click(QPointF point)
{
    // This test has to stay ahead of the loop, because it runs the layouts that the remove
    // buttons' frames depend on.
    if (addButtonFrame().contains(point)) return ignoredAppsCard->openPicker();
    for (IgnoredAppRow* row : ignoredAppsCard->rows()) {
        SettingsSymbolButton* remove = row->removeButton();
        // Returns right after the removal, so the loop does not go on over rows the removal may
        // have changed.
        if (remove && frameIn(*remove, *this).contains(point)) return ignoredAppsCard->removeIgnoredApp(row->app().bundleID);
    }
}

} // namespace velmor
