#pragma once
// Pictures of kit views for the tests that compare pixels: the view laid out at a size and drawn
// into a transparent image at a pixel scale, read back unpremultiplied.

#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace velmor::test {

inline QImage renderView(QWidget& view, QSize size, double scale = 1)
{
    view.resize(size);
    if (view.isWindow() && !view.isVisible()) {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }
    // Layouts and shows that a change queued (a view added to a shown parent) happen first.
    QCoreApplication::sendPostedEvents();
    if (view.layout()) view.layout()->activate();
    QImage image(QSizeF(size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Colour distance on each channel, alpha included.
inline int channelDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                     std::abs(a.alpha() - b.alpha())});
}

// A pixel read back unpremultiplied matches a colour: its opacity within one step, its colour as
// closely as the premultiplied store allows at that opacity.
inline void expectColor(const QColor& actual, const QColor& expected, int slack = 1)
{
    EXPECT_NEAR(actual.alpha(), expected.alpha(), slack) << "alpha";
    const int colourSlack = slack + (expected.alpha() > 0 ? 255 / expected.alpha() : 255);
    EXPECT_LE(channelDistance(QColor(actual.rgb()), QColor(expected.rgb())), colourSlack)
        << "actual " << actual.name(QColor::HexArgb).toStdString() << " expected "
        << expected.name(QColor::HexArgb).toStdString();
}

} // namespace velmor::test
