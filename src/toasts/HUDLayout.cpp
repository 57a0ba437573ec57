/*
 * Works out a toast panel's size from measurements handed in. size() settles the width first,
 * because the wrapping width, and so the height, depends on it.
 */
#include "toasts/HUDLayout.h"

#include "platform/screens/SystemFont.h"
#include "platform/screens/SystemSymbols.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace velmor {

double HUDLayout::width(const HUDConfig& config, const Metrics& metrics)
{
    const double text = std::ceil(metrics.singleLineWidth(config.message));
    // Without a symbol, 36 is the two 14-point paddings and 8 to spare: a line of 100 gives a
    // panel of 136 and 108 for the text.
    const double extra = config.hasSymbol() ? 60 : 36;
    return std::max(kMinWidth, std::min(kMaxWidth, text + extra));
}

double HUDLayout::textWidth(const HUDConfig& config, double panelWidth, const Metrics& metrics)
{
    double available = panelWidth - 2 * kPaddingX;
    if (config.hasSymbol()) available -= metrics.symbolWidth + kSpacing;
    // At the widest panel without a symbol, 500 - 28 leaves 472, cut to 440; the floor of 1 keeps
    // the wrapping width positive.
    return std::max(1.0, std::min(kMaxTextWidth, available));
}

platform::Size HUDLayout::size(const HUDConfig& config, const Metrics& metrics)
{
    const double w = width(config, metrics);
    double content = metrics.wrappedHeight(config.message, textWidth(config, w, metrics));
    if (config.hasSymbol()) content = std::max(content, metrics.symbolHeight);
    return {w, std::ceil(content + 2 * kPaddingY)};
}

QFont HUDLayout::messageFont()
{
    return screens::systemFont(kMessagePoints, QFont::Medium);
}

QFont HUDLayout::symbolFont()
{
    return screens::SystemSymbols::font(kSymbolPoints, QFont::DemiBold);
}

HUDLayout::Metrics HUDLayout::Metrics::system()
{
    Metrics m;
    m.singleLineWidth = [](const QString& text) { return QFontMetricsF(messageFont()).horizontalAdvance(text); };
    m.wrappedHeight = [](const QString& text, double width) {
        // The 1e6 height is far above a toast's, so only the width limits the text.
        const QRectF bounds = QFontMetricsF(messageFont())
                                  .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        return bounds.height();
    };
    const QFontMetricsF symbol(symbolFont());
    m.symbolWidth = std::ceil(symbol.height()); // the glyphs are square
    m.symbolHeight = std::ceil(symbol.height());
    return m;
}

} // namespace velmor
