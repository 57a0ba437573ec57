#include "platform/sim/FileIconPainter.h"

#include "platform/workspace/FileIcons.h"

#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>

namespace velmor::sim {

double fileIconHue(const QString& scriptPath)
{
    // FNV-1a: stable across runs, unlike the toolkit's seeded hash.
    uint32_t hash = 2166136261u;
    for (const char byte : scriptPath.toUtf8()) {
        hash ^= static_cast<uint8_t>(byte);
        hash *= 16777619u;
    }
    return (hash % 360) / 360.0;
}

QImage paintFileIcon(const QString& scriptPath)
{
    const int side = workspace::kFileIconPixels;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const double inset = side * 0.08;
    const QRectF tile(inset, inset, side - 2 * inset, side - 2 * inset);
    QPainterPath shape;
    shape.addRoundedRect(tile, tile.width() * 0.22, tile.height() * 0.22);
    const double hue = fileIconHue(scriptPath);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor::fromHsvF(static_cast<float>(hue), 0.45f, 0.98f));
    fill.setColorAt(1, QColor::fromHsvF(static_cast<float>(hue), 0.85f, 0.78f));
    painter.fillPath(shape, fill);

    QString name = QFileInfo(scriptPath).completeBaseName();
    const QString letter = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    QFont font;
    font.setPixelSize(side / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(tile, Qt::AlignCenter, letter);
    return image;
}

} // namespace velmor::sim
