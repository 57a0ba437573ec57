#include "platform/graphics/BandedFill.h"

#include "platform/graphics/DisplayList.h"
#include "support/SimEnvironment.h"

#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace velmor {
namespace {

// A fill of a panel's size in bands is the one fill, pixel for pixel: a translucent colour, a
// picture brush laid from an origin, a gradient, on stores with and without alpha, at whole and
// at fractional scales (which take the one fill), moved by part of a point or not.
TEST(BandedFillTest, BandsFillAsTheOneFillDoes)
{
    test::ensureQtApplication();
    QImage row(97, 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < row.width(); ++x) row.setPixel(x, 0, qPremultiply(qRgba(x * 2, 255 - x, 90, 60 + x)));
    QLinearGradient gradient(QPointF(0, 0), QPointF(400, 0));
    gradient.setColorAt(0, QColor(255, 0, 0, 90));
    gradient.setColorAt(1, QColor(0, 0, 255, 200));
    struct Brush {
        const char* what;
        QBrush brush;
    };
    const Brush brushes[] = {{"colour", QBrush(QColor(30, 30, 34, 205))}, {"picture", QBrush(row)}, {"gradient", QBrush(gradient)}};
    struct Case {
        double scale;
        QPointF shift;
        QImage::Format store;
    };
    for (const Case c : {Case{1, {0, 0}, QImage::Format_RGB32}, Case{2, {3, 5}, QImage::Format_ARGB32_Premultiplied},
                         Case{1.5, {0, 0}, QImage::Format_RGB32}, Case{1, {0.5, 0.25}, QImage::Format_ARGB32_Premultiplied}}) {
        for (const Brush& b : brushes) {
            SCOPED_TRACE(testing::Message() << b.what << " scale " << c.scale << " shift " << c.shift.x() << "," << c.shift.y());
            const auto filled = [&](bool banded) {
                QImage store(int(420 * c.scale), int(330 * c.scale), c.store);
                store.setDevicePixelRatio(c.scale);
                store.fill(QColor(10, 120, 40));
                QPainter painter(&store);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(c.shift);
                painter.setBrushOrigin(7, 0);
                const QRect area(4, 3, 400, 310);
                if (banded) graphics::fillInBands(painter, area, b.brush);
                else painter.fillRect(area, b.brush);
                return store;
            };
            EXPECT_EQ(filled(true), filled(false));
        }
    }
}

// A painter that records its drawing for later keeps the fill as one operation.
TEST(BandedFillTest, ARecordingKeepsTheFillAsOneOperation)
{
    test::ensureQtApplication();
    const auto recorded = [](bool banded) {
        graphics::DisplayList recording(QSize(800, 600), 2);
        QPainter painter(&recording);
        if (banded) graphics::fillInBands(painter, QRect(0, 0, 400, 300), QColor(30, 30, 34, 205));
        else painter.fillRect(QRect(0, 0, 400, 300), QColor(30, 30, 34, 205));
        painter.end();
        return recording.operationCount();
    };
    EXPECT_EQ(recorded(true), recorded(false));
}

// The raster engine hands a fill of many rows to Qt's global pool and waits for it; bands are
// filled where they are asked for: with the pool's one thread busy, the fill still ends.
TEST(BandedFillTest, AFillOfManyRowsIsDoneOnTheCallingThread)
{
    test::ensureQtApplication();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore started, release;
    std::atomic<bool> heldToTheEnd = true;
    pool->start([&] {
        started.release();
        // Let go by the test once the fill is done; a fill waiting for this thread would wait
        // until the time runs out, and the test sees that the thread was not let go.
        if (!release.tryAcquire(1, 20000)) heldToTheEnd = false;
    });
    started.acquire();
    QImage store(600, 500, QImage::Format_RGB32);
    store.fill(Qt::black);
    {
        QPainter painter(&store);
        graphics::fillInBands(painter, store.rect(), QColor(30, 30, 34, 205));
    }
    release.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_TRUE(heldToTheEnd);
    EXPECT_EQ(store.pixel(300, 499), store.pixel(0, 0));
}

} // namespace
} // namespace velmor
