#pragma once
// What the settings steps of the tour share: laying out a page of cards whose rows were just shown
// or hidden, and saving two pictures of a page (before and after) one above the other. Main thread.

#include "tour/TourContext.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace velmor::tour {

// Lays out what is pending: a row shown or hidden asks each level above it for a new layout in turn.
inline void settleSettingsLayout(QWidget& page)
{
    for (int level = 0; level < 6; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = page.layout()) layout->activate();
}

// The two pictures stacked on white, saved as one screenshot.
inline void saveStacked(TourContext& tour, const QImage& top, const QImage& bottom, const QString& name)
{
    QImage sheet(QSize(std::max(top.width(), bottom.width()), top.height() + bottom.height()),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawImage(QPoint(0, 0), top);
    painter.drawImage(QPoint(0, top.height()), bottom);
    painter.end();
    QLabel label;
    label.setPixmap(QPixmap::fromImage(sheet));
    label.setFixedSize(sheet.size());
    tour.saveScreenshot(label, name);
}

} // namespace velmor::tour
