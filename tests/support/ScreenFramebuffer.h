#pragma once
// The test desktop's screen as a user sees it, read from Xvfb's framebuffer.
//
// Asking the X server for the root window's pixels (GetImage) does not give that picture: the
// server paints every 32-bit window into the returned image itself, without its alpha, over what a
// compositing manager (or the server's own composition) put on the screen. Clear windows come back
// black and windows stacked above them can be missing from the image, while the screen shows them.
// Xvfb started with -fbdir keeps its framebuffer in a file of the XWD format, mapped while it runs;
// tools/x11/test-desktop.sh names that file in VELMOR_X11_FRAMEBUFFER.
//
// Header only: the tests and the benchmarks both read the screen this way.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmor::test {

class ScreenFramebuffer {
public:
    // The framebuffer VELMOR_X11_FRAMEBUFFER names; invalid when it names none or one that is unreadable.
    static ScreenFramebuffer fromEnvironment()
    {
        return ScreenFramebuffer(QString::fromLocal8Bit(qgetenv("VELMOR_X11_FRAMEBUFFER")));
    }

    explicit ScreenFramebuffer(const QString& path)
    {
        if (path.isEmpty()) return;
        auto opened = std::make_unique<QFile>(path);
        if (!opened->open(QIODevice::ReadOnly)) return;
        const qint64 length = opened->size();
        if (length < qint64(kHeaderFields * sizeof(uint32_t))) return;
        uchar* mapped = opened->map(0, length);
        if (!mapped) return;
        // The header: 25 big-endian words (the XWD file format, version 7), then the colour table.
        std::array<uint32_t, kHeaderFields> header{};
        for (int i = 0; i < kHeaderFields; ++i) header[size_t(i)] = qFromBigEndian<uint32_t>(mapped + 4 * i);
        const uint32_t headerSize = header[0], version = header[1], pixelWidth = header[4], pixelHeight = header[5];
        const uint32_t byteOrder = header[7], bitsPerPixel = header[11], lineBytes = header[12], colours = header[19];
        const qint64 start = qint64(headerSize) + qint64(colours) * kColourEntryBytes;
        // 32 bits a pixel, least significant byte first: rows of 0xXXRRGGBB, as QImage::Format_RGB32 reads them.
        const bool readable = version == 7 && bitsPerPixel == 32 && byteOrder == 0 && pixelWidth > 0 &&
                              pixelHeight > 0 && lineBytes >= pixelWidth * 4 &&
                              start + qint64(lineBytes) * pixelHeight <= length;
        if (!readable) return;
        file = std::move(opened);
        pixels = mapped + start;
        width = int(pixelWidth);
        height = int(pixelHeight);
        bytesPerLine = int(lineBytes);
    }

    bool isValid() const { return pixels != nullptr; }
    QRect screen() const { return QRect(0, 0, width, height); }

    // A copy of `area` (the whole screen when empty), clipped to the screen; null when invalid or
    // when nothing of the area is on the screen.
    QImage picture(const QRect& area = {}) const
    {
        if (!isValid()) return {};
        const QRect clipped = (area.isEmpty() ? screen() : area) & screen();
        if (clipped.isEmpty()) return {};
        QImage out(clipped.size(), QImage::Format_RGB32);
        copyRows(clipped, out.bits(), size_t(out.bytesPerLine()));
        return out;
    }

    // The pixels of `area` clipped to the screen, row after row, into `out` (resized); false when
    // invalid or when nothing of the area is on the screen. Cheaper than picture() for comparisons.
    bool read(const QRect& area, QByteArray& out) const
    {
        if (!isValid()) return false;
        const QRect clipped = area & screen();
        if (clipped.isEmpty()) return false;
        const size_t rowBytes = size_t(clipped.width()) * 4;
        out.resize(qsizetype(rowBytes * size_t(clipped.height())));
        copyRows(clipped, reinterpret_cast<uchar*>(out.data()), rowBytes);
        return true;
    }

private:
    static constexpr int kHeaderFields = 25;
    static constexpr int kColourEntryBytes = 12;

    // The rows of `area` (on the screen) into `out`, one every `outLineBytes`.
    void copyRows(const QRect& area, uchar* out, size_t outLineBytes) const
    {
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(out + outLineBytes * size_t(y), pixels + qsizetype(bytesPerLine) * (area.y() + y) + 4 * area.x(),
                        size_t(area.width()) * 4);
    }

    std::unique_ptr<QFile> file; // keeps the mapping
    const uchar* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
};

} // namespace velmor::test
