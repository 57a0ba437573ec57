// Icons from outside, SVG ones above all: drawn at the size asked when their cost is bounded,
// refused (a null picture: the caller shows its letter tile) when they ask for a huge canvas, nest
// without end or multiply their drawing through references; refused by counting, before anything
// is drawn (a drawing of the fan-out below would not end in the test's lifetime). Needs Qt's SVG
// image plugin, which setup.sh installs.

#include "platform/graphics/IconPicture.h"

#include "support/SimEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor::graphics {

namespace {

QByteArray svg(const QString& size, const QString& body)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" %1>%2</svg>")
        .arg(size, body)
        .toUtf8();
}

// A group of ten uses of the level below, `levels` deep: 10^levels drawn rectangles in a few
// hundred bytes.
QByteArray usesFanningOut(int levels)
{
    QString defs = QStringLiteral("<rect id=\"l0\" width=\"1\" height=\"1\"/>");
    for (int level = 1; level <= levels; ++level) {
        defs += QStringLiteral("<g id=\"l%1\">").arg(level);
        for (int i = 0; i < 10; ++i) defs += QStringLiteral("<use xlink:href=\"#l%1\"/>").arg(level - 1);
        defs += QStringLiteral("</g>");
    }
    return svg(QStringLiteral("width=\"64\" height=\"64\""),
               QStringLiteral("<defs>%1</defs><use xlink:href=\"#l%2\"/>").arg(defs).arg(levels));
}

class IconPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureQtApplication();
        ASSERT_TRUE(canDrawSvg()) << "Qt's SVG image plugin (libqt6svg6) is not installed: ./setup.sh installs it";
        ASSERT_TRUE(folder.isValid());
    }
    QString file(const QString& name, const QByteArray& bytes) const
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
    static QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

    QTemporaryDir folder;
};

TEST_F(IconPictureTest, AnSvgIconIsDrawnAtTheSizeAskedKeepingItsShape)
{
    const QByteArray square = svg(QStringLiteral("width=\"48\" height=\"48\" viewBox=\"0 0 48 48\""),
                                  QStringLiteral("<rect width=\"48\" height=\"48\" fill=\"#3080c0\"/>"));
    const QImage drawn = readIconPicture(file(QStringLiteral("app.svg"), square), 256);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.size(), QSize(256, 256)) << "drawn at the size asked, not enlarged from 48";
    EXPECT_EQ(drawn.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(centre(drawn), QColor(0x30, 0x80, 0xc0));

    const QImage wide = readSvgIcon(svg(QStringLiteral("viewBox=\"0 0 200 100\""), QStringLiteral("<rect width=\"200\" height=\"100\"/>")), 128);
    EXPECT_EQ(wide.size(), QSize(128, 64));

    // A handful of references is what icons do: a gradient used twice, a shape drawn again.
    const QByteArray reused = svg(QStringLiteral("width=\"32\" height=\"32\""),
                                  QStringLiteral("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient>"
                                                 "<rect id=\"r\" width=\"32\" height=\"32\" fill=\"url(#g)\"/></defs>"
                                                 "<use xlink:href=\"#r\"/><use href=\"#r\" style=\"fill:url(#g)\"/>"));
    EXPECT_EQ(centre(readSvgIcon(reused, 32)), QColor(Qt::red));
}

TEST_F(IconPictureTest, AnSvgThatAsksTooMuchIsRefusedQuickly)
{
    QString deep;
    for (int i = 0; i < 100000; ++i) deep += QStringLiteral("<g>");
    QString many;
    for (int i = 0; i < 30000; ++i) many += QStringLiteral("<rect width=\"1\" height=\"1\"/>");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"uses fanning out, 10^9 rectangles", usesFanningOut(9)},
        {"a 30000 x 30000 canvas", svg(QStringLiteral("width=\"30000\" height=\"30000\""), QStringLiteral("<rect width=\"10\" height=\"10\"/>"))},
        {"a canvas 30000 wide by its view box alone", svg(QStringLiteral("viewBox=\"0 0 30000 10\""), QStringLiteral("<rect width=\"10\" height=\"10\"/>"))},
        {"nesting 100000 deep", svg(QStringLiteral("width=\"16\" height=\"16\""), deep)},
        {"30000 elements", svg(QStringLiteral("width=\"16\" height=\"16\""), many)},
        {"a use of itself", svg(QStringLiteral("width=\"16\" height=\"16\""), QStringLiteral("<g id=\"a\"><use xlink:href=\"#a\"/></g>"))},
        {"compressed", QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(100, 'x')},
        {"larger than a megabyte", svg(QStringLiteral("width=\"16\" height=\"16\""), QStringLiteral("<!--%1-->").arg(QString(1 << 20, u'x')))},
        {"not well-formed", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(readSvgIcon(c.bytes, 256).isNull());
        EXPECT_TRUE(readIconPicture(file(QStringLiteral("hostile.svg"), c.bytes), 256).isNull());
    }
    // Just within the bounds, the fan-out is drawn.
    EXPECT_FALSE(readSvgIcon(usesFanningOut(3), 64).isNull());
}

// A file's name does not pick how it is read: an SVG named like a PNG is bounded all the same, and
// a PNG far larger than an icon is shrunk while it is read.
TEST_F(IconPictureTest, WhatAFileHoldsPicksHowItIsReadNotItsName)
{
    EXPECT_TRUE(readIconPicture(file(QStringLiteral("disguised.png"), usesFanningOut(9)), 256).isNull());

    QImage large(2048, 1024, QImage::Format_ARGB32);
    large.fill(Qt::green);
    ASSERT_TRUE(large.save(folder.filePath(QStringLiteral("large.png"))));
    const QImage shrunk = readIconPicture(folder.filePath(QStringLiteral("large.png")), 256);
    EXPECT_EQ(shrunk.size(), QSize(256, 128));
    EXPECT_EQ(centre(shrunk), QColor(Qt::green));
    EXPECT_TRUE(readIconPicture(folder.filePath(QStringLiteral("missing.png")), 256).isNull());
}

} // namespace

} // namespace velmor::graphics
