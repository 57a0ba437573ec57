#include "platform/workspace/FileIcons.h"

#include "platform/dispatch/Dispatch.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

namespace velmor::workspace {

namespace {

QImage drawGenericFileIcon()
{
    QImage image(kFileIconPixels, kFileIconPixels, QImage::Format_ARGB32_Premultiplied);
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
    QPainterPath fold;
    fold.moveTo(0.62 * s, 0.08 * s);
    fold.lineTo(0.62 * s, 0.26 * s);
    fold.lineTo(0.80 * s, 0.26 * s);
    painter.setBrush(QColor(0xD1, 0xD1, 0xD6));
    painter.drawPath(fold);
    return image;
}

QImage themeIconOnMain(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull() && QFileInfo(path).isDir()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull()) return genericFileIcon();
    const QImage image = icon.pixmap(kFileIconPixels, kFileIconPixels).toImage();
    if (image.isNull()) return genericFileIcon();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage genericFileIcon()
{
    static const QImage icon = drawGenericFileIcon();
    return icon;
}

QImage themeIconForFile(const QString& path)
{
    if (!QFileInfo::exists(path)) return genericFileIcon();
    // Theme icons become pixmaps, which only the main thread may make.
    if (dispatch::isMainThread()) return themeIconOnMain(path);
    return dispatch::main().syncResult([&] { return themeIconOnMain(path); });
}

} // namespace velmor::workspace
