// PNG files: the real writer and reader, and the simulated desktop's recorded, faultable wrapper.

#include "platform/graphics/Graphics.h"
#include "platform/graphics/QtGraphics.h"
#include "platform/sim/WindowRenderer.h"

#include "support/SimEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmor::test {
namespace {

QImage picture()
{
    QImage image = sim::WindowRenderer::render(101, QSize(60, 40), {.transparentMargin = 4});
    image.setDevicePixelRatio(2.0);
    return image;
}

TEST(QtGraphicsTest, WrittenPngReadsBackAtItsPixelSizeAsPointSize)
{
    QTemporaryDir dir;
    graphics::QtGraphics png;
    const QString path = dir.filePath("w1.png");
    ASSERT_TRUE(png.writePNG(picture(), path));
    // Nothing but the finished file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"w1.png"});

    const std::optional<QImage> read = png.readPNG(path, QSize());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(read->size(), QSize(60, 40));
    EXPECT_EQ(read->devicePixelRatio(), 1.0);
    QImage expected = picture();
    expected.setDevicePixelRatio(1.0);
    EXPECT_EQ(*read, expected);
}

// Opaque pictures are written without their alpha; every picture reads back with the pixels it
// was written with, whatever its 32-bit format, and the caller's picture keeps its format.
TEST(QtGraphicsTest, EveryPictureReadsBackEqualAndOnlyTranslucentOnesKeepTheirAlpha)
{
    const QImage opaque = sim::WindowRenderer::render(101, QSize(60, 40));
    const QImage margin = sim::WindowRenderer::render(102, QSize(60, 40), {.transparentMargin = 4});
    QImage onePixel = opaque;
    onePixel.setPixel(59, 39, qRgba(0, 0, 0, 254)); // the last pixel of the last row
    struct Case {
        const char* what;
        QImage image;
        QImage::Format format;
        bool alphaKept;
    };
    const Case cases[] = {
        {"opaque, premultiplied", opaque, QImage::Format_ARGB32_Premultiplied, false},
        {"opaque, straight alpha", opaque, QImage::Format_ARGB32, false},
        {"opaque, without alpha", opaque, QImage::Format_RGB32, false},
        {"a transparent margin", margin, QImage::Format_ARGB32_Premultiplied, true},
        {"one translucent pixel at the end", onePixel, QImage::Format_ARGB32_Premultiplied, true},
        {"one translucent pixel, straight alpha", onePixel, QImage::Format_ARGB32, true},
    };
    QTemporaryDir dir;
    graphics::QtGraphics png;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage written = c.image.convertToFormat(c.format);
        const QString path = dir.filePath("w.png");
        ASSERT_TRUE(png.writePNG(written, path));
        EXPECT_EQ(written.format(), c.format);
        QImageReader reader(path, "png");
        EXPECT_EQ(reader.imageFormat() == QImage::Format_ARGB32, c.alphaKept);
        const std::optional<QImage> read = png.readPNG(path, QSize());
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, written.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(QtGraphicsTest, FailuresAnswerFalseOrNoneAndLeaveNoFile)
{
    QTemporaryDir dir;
    graphics::QtGraphics png;
    EXPECT_FALSE(png.writePNG(picture(), dir.filePath("missing/w1.png")));
    EXPECT_FALSE(png.writePNG(QImage(), dir.filePath("null.png")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    QFile text(dir.filePath("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    EXPECT_FALSE(png.readPNG(text.fileName(), QSize()));
    EXPECT_FALSE(png.readPNG(dir.filePath("absent.png"), QSize()));
}

// What stands at the path is never waited on and never decoded unless it is a PNG file within the
// bound: a pipe (which would wait for a writer), a folder, a link to a pipe, another image format
// under a PNG name, a picture larger than allowed.
TEST(QtGraphicsTest, ReadsOnlyRegularPngFilesWithinTheBound)
{
    QTemporaryDir dir;
    graphics::QtGraphics png;
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(png.writePNG(picture(), good));
    const QString fifo = dir.filePath("fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("link.png")));
    ASSERT_TRUE(picture().save(dir.filePath("ppm.png"), "PPM"));

    const struct {
        const char* name;
        QSize maxPixels;
        bool reads;
    } cases[] = {
        {"good.png", QSize(), true},        {"good.png", QSize(60, 40), true}, {"good.png", QSize(59, 40), false},
        {"good.png", QSize(60, 39), false}, {"fifo.png", QSize(), false},      {"folder.png", QSize(), false},
        {"link.png", QSize(), false},       {"ppm.png", QSize(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(png.readPNG(dir.filePath(c.name), c.maxPixels).has_value(), c.reads);
    }
}

class SimGraphicsTest : public SimTest {};

TEST_F(SimGraphicsTest, CallsAreRecordedAndFaultsStandInForThem)
{
    const QString path = QDir(sim.homePath()).filePath("w1.png");
    ASSERT_TRUE(graphics::writePNG(picture(), path));
    ASSERT_TRUE(graphics::readPNG(path));
    const auto writes = sim.recorder().calls("graphics", "writePNG");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].arg("path").asString(), QStringLiteral("/home/w1.png"));
    EXPECT_EQ(writes[0].result, platform::Value(true));

    sim.faults().add({.service = "graphics", .call = "writePNG", .answer = sim::FaultAnswer::of(platform::Value(false))});
    sim.faults().add({.service = "graphics", .call = "readPNG", .answer = sim::FaultAnswer::none()});
    const QString other = QDir(sim.homePath()).filePath("w2.png");
    EXPECT_FALSE(graphics::writePNG(picture(), other));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(graphics::readPNG(path));
}

} // namespace
} // namespace velmor::test
