#include "platform/workspace/OwnIcon.h"

#include <QString>

#include <map>
#include <mutex>
#include <span>
#include <utility>

// The embedded pictures register themselves when their library loads, unless it is linked in
// statically: named once here, they are linked in either way.
static void registerEmbeddedIcon() { Q_INIT_RESOURCE(velmor_icon); }

namespace velmor::workspace::own {

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kGlyphSizes[] = {16, 22, 24, 32, 48};
// Larger ones would be sent to the display with every window we make.
constexpr int kLargestWindowIcon = 128;

QString embedded(const char* name, int side)
{
    static std::once_flag registered;
    std::call_once(registered, registerEmbeddedIcon);
    return QStringLiteral(":/velmor/hicolor/%1x%1/apps/%2.png").arg(side).arg(QLatin1String(name));
}

QImage drawnAt(const char* name, std::span<const int> sizes, int pixels)
{
    static std::mutex lock;
    static std::map<std::pair<QString, int>, QImage> made;
    const std::pair<QString, int> key{QLatin1String(name), pixels};
    std::lock_guard guard(lock);
    if (auto it = made.find(key); it != made.end()) return it->second;
    int side = sizes.back();
    for (int size : sizes)
        if (size >= pixels) {
            side = size;
            break;
        }
    QImage image(embedded(name, side));
    if (!image.isNull() && side != pixels && pixels > 0)
        image = image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    made.emplace(key, image);
    return image;
}

} // namespace

QIcon applicationIcon()
{
    QIcon icon;
    for (int side : kIconSizes)
        if (side <= kLargestWindowIcon) icon.addFile(embedded("velmor", side), QSize(side, side));
    return icon;
}

QImage applicationIconImage(int pixels) { return drawnAt("velmor", kIconSizes, pixels); }

QImage statusBarGlyph(int pixels) { return drawnAt("velmor-symbolic", kGlyphSizes, pixels); }

} // namespace velmor::workspace::own
