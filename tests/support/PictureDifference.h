#pragma once
// Where two pictures differ, for tests that compare pixels: how many pixels, the most any channel
// (alpha included) differs by, and the rectangle around them. Pictures of other sizes or formats
// differ everywhere.

#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace velmor::test {

struct PictureDifference {
    int pixels = 0;
    int largest = 0;
    QRect around;
    bool operator==(const PictureDifference&) const = default;
};

inline PictureDifference pictureDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format()) return {a.width() * a.height(), 255, a.rect()};
    PictureDifference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] == rb[x]) continue;
            ++d.pixels;
            d.around |= QRect(x, y, 1, 1);
            d.largest = std::max({d.largest, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                  std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
        }
    }
    return d;
}

inline void PrintTo(const PictureDifference& d, std::ostream* os)
{
    *os << d.pixels << " pixels in (" << d.around.x() << ", " << d.around.y() << ", " << d.around.width() << " x "
        << d.around.height() << "), by up to " << d.largest;
}

} // namespace velmor::test
