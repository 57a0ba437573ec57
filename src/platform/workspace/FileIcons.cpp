/*
 * Finds or draws the pictures that stand for files. themeIconForFile() goes from the file's MIME
 * type to icon names, from each name to a theme file, and from there to an image; a null image
 * means "try the next name". When no name yields a picture it ends at the generic sheet, which is
 * drawn once and kept. letterTile() is independent of the theme: it paints a name's first letter
 * on a tile whose colour depends only on the key.
 */
#include "platform/workspace/FileIcons.h"

#include "platform/graphics/IconPicture.h"
#include "platform/workspace/IconTheme.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>

namespace velmor::workspace {

namespace {

QImage drawGenericFileIcon()
{
    QImage image(kFileIconPixels, kFileIconPixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is painted over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = kFileIconPixels;
    // A sheet with its top right corner folded over.
    QPainterPath sheet;
    sheet.moveTo(0.22 * s, 0.08 * s);
    sheet.lineTo(0.62 * s, 0.08 * s);
    sheet.lineTo(0.80 * s, 0.26 * s);
    sheet.lineTo(0.80 * s, 0.92 * s);
    sheet.lineTo(0.22 * s, 0.92 * s);
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(0x8E, 0x8E, 0x93), 0.02 * s));
    painter.setBrush(QColor(0xF2, 0xF2, 0xF7));
    painter.drawPath(sheet);
    // Left open on purpose of drawing: the fill closes the triangle by itself, while the pen adds
    // only the two inner edges, as the sheet's outline already has the diagonal.
    QPainterPath fold;
    fold.moveTo(0.62 * s, 0.08 * s);
    fold.lineTo(0.62 * s, 0.26 * s);
    fold.lineTo(0.80 * s, 0.26 * s);
    painter.setBrush(QColor(0xD1, 0xD1, 0xD6));
    painter.drawPath(fold);
    return image;
}

// The tile's hue (0…1).
double letterTileHue(const QString& colourKey)
{
    // FNV-1a: stable across runs, unlike the toolkit's seeded hash.
    uint32_t hash = 2166136261u;
    for (const char byte : colourKey.toUtf8()) {
        // The cast stops a signed char from being sign-extended: byte 0xC3 must enter as 0xC3, not
        // 0xFFFFFFC3, or the hue would differ between platforms.
        hash ^= static_cast<uint8_t>(byte);
        hash *= 16777619u;
    }
    // A hash of 725 leaves 5, a hue of about 0.014. The largest remainder, 359, stays just below
    // 1.
    return (hash % 360) / 360.0;
}

// The theme's picture for a kind of file.
QImage kindIcon(const QString& iconName, const IconThemeFolders& folders)
{
    // A null image covers both a name the theme lacks and, through the reader, whatever it returns
    // for the file found.
    const std::optional<QString> file = iconThemeFile(iconName, IconContext::mimeTypes, kFileIconPixels, folders);
    return file ? graphics::readIconPicture(*file, kFileIconPixels) : QImage();
}

} // namespace

QImage genericFileIcon()
{
    static const QImage icon = drawGenericFileIcon();
    return icon;
}

QImage letterTile(const QString& name, const QString& colourKey)
{
    const int side = kFileIconPixels;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // An 8 % margin on both sides leaves a tile 84 % as wide as the image.
    const double inset = side * 0.08;
    const QRectF tile(inset, inset, side - 2 * inset, side - 2 * inset);
    QPainterPath shape;
    shape.addRoundedRect(tile, tile.width() * 0.22, tile.height() * 0.22);
    const auto hue = static_cast<float>(letterTileHue(colourKey));
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor::fromHsvF(hue, 0.45f, 0.98f));
    fill.setColorAt(1, QColor::fromHsvF(hue, 0.85f, 0.78f));
    painter.fillPath(shape, fill);

    // Fonts come with the GUI application; a process without one (a tool, a test) gets the bare tile.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        painter.end();
        return image;
    }
    // Surrounding blanks do not count: "  mail" gives "M", and a name of blanks alone gives "?".
    const QString letter = name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper();
    QFont font;
    font.setPixelSize(side / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(tile, Qt::AlignCenter, letter);
    return image;
}

QImage themeIconForFile(const QString& path)
{
    if (!QFileInfo::exists(path)) return genericFileIcon();
    const IconThemeFolders folders = IconThemeFolders::fromProcess();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QImage icon = kindIcon(type.iconName(), folders);
    // From specific to general: a PNG tries "image-png" first, then "image-x-generic".
    if (icon.isNull()) icon = kindIcon(type.genericIconName(), folders);
    // Only folders get this last name; another file without a theme picture goes on to the generic
    // sheet.
    if (icon.isNull() && QFileInfo(path).isDir()) icon = kindIcon(QStringLiteral("application-x-executable"), folders);
    return icon.isNull() ? genericFileIcon() : icon;
}

} // namespace velmor::workspace
