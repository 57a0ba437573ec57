// The test desktop's framebuffer as the X11 tests and benchmarks read it, from files of the layout
// Xvfb writes: a header of big-endian words, a colour table, then rows that may be wider than the
// screen. A misread offset or stride would shift every picture the end-to-end tests judge.

#include "support/ScreenFramebuffer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>

namespace velmor::test {

namespace {

constexpr int kWidth = 6;
constexpr int kHeight = 4;
constexpr int kLineBytes = kWidth * 4 + 8; // padded rows
constexpr int kColours = 3;
constexpr int kHeaderBytes = 25 * 4 + 8;   // the header words and a window name

QRgb colourAt(int x, int y)
{
    return qRgb(10 * x, 20 * y, 200);
}

// A framebuffer file of kWidth × kHeight pixels of colourAt(); `cut` bytes short of its end.
QString writeFramebuffer(const QTemporaryDir& dir, int cut = 0)
{
    std::array<uint32_t, 25> header{};
    header[0] = kHeaderBytes;
    header[1] = 7;          // the format's version
    header[3] = 24;         // depth
    header[4] = kWidth;
    header[5] = kHeight;
    header[7] = 0;          // least significant byte first
    header[11] = 32;        // bits a pixel
    header[12] = kLineBytes;
    header[19] = kColours;
    QByteArray bytes(kHeaderBytes + kColours * 12 + kLineBytes * kHeight, char(0x7f));
    for (size_t i = 0; i < header.size(); ++i) qToBigEndian(header[i], bytes.data() + 4 * i);
    const int start = kHeaderBytes + kColours * 12;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb c = colourAt(x, y);
            char* p = bytes.data() + start + y * kLineBytes + 4 * x;
            p[0] = char(qBlue(c));
            p[1] = char(qGreen(c));
            p[2] = char(qRed(c));
            p[3] = 0;
        }
    bytes.chop(cut);
    const QString path = dir.filePath(QStringLiteral("Xvfb_screen0"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

TEST(ScreenFramebufferTest, AnAreaReadsThePixelsAtItsPlaceAcrossPaddedRowsAndIsClippedToTheScreen)
{
    QTemporaryDir dir;
    const ScreenFramebuffer screen(writeFramebuffer(dir));
    ASSERT_TRUE(screen.isValid());
    EXPECT_EQ(screen.screen(), QRect(0, 0, kWidth, kHeight));

    const QImage area = screen.picture(QRect(2, 1, 3, 2));
    ASSERT_EQ(area.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(area.pixel(x, y), colourAt(2 + x, 1 + y)) << x << "," << y;

    // Past the right and bottom edges: only what is on the screen.
    const QImage corner = screen.picture(QRect(4, 2, 10, 10));
    ASSERT_EQ(corner.size(), QSize(2, 2));
    EXPECT_EQ(corner.pixel(1, 1), colourAt(5, 3));
    EXPECT_TRUE(screen.picture(QRect(20, 20, 5, 5)).isNull());
}

TEST(ScreenFramebufferTest, AFileTooShortForItsRowsOrNoneAtAllIsNotReadSoTheCallerFallsBack)
{
    QTemporaryDir dir;
    EXPECT_FALSE(ScreenFramebuffer(writeFramebuffer(dir, 1)).isValid());
    EXPECT_FALSE(ScreenFramebuffer(dir.filePath(QStringLiteral("missing"))).isValid());
    EXPECT_FALSE(ScreenFramebuffer(QString()).isValid());
    EXPECT_TRUE(ScreenFramebuffer(QString()).picture().isNull());
}

} // namespace

} // namespace velmor::test
