/*
 * Measures a card's title, turns an uptime into a scroll offset, and paints the text through the
 * shared picture cache. The caller keeps the measured width and the cycle's start in a State and
 * hands it to offset() and paint(). Both ask moves() about that width, so a State still at zero
 * width gives a motionless title.
 */
#include "switcher-views/SwitcherMarqueeTitle.h"

#include "switcher-views/SwitcherPictureCache.h"
#include "ui-kit/AppFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace velmor {

QFont SwitcherMarqueeTitle::font() const { return appFont(fontSize, QFont::DemiBold); }

double SwitcherMarqueeTitle::measuredWidth() const
{
    // Shaping a title costs more than the rest of a card's set-up, and a panel shows the same titles
    // session after session: the widths are kept per font and text.
    static std::mutex lock;
    // Shared by all titles, so access goes through the lock.
    static std::map<std::pair<QString, QFont>, double> widths;
    constexpr size_t kKeptWidths = 1024;
    const QFont titleFont = font();
    std::pair<QString, QFont> key{text, titleFont};
    {
        std::lock_guard guard(lock);
        if (auto it = widths.find(key); it != widths.end()) return it->second;
    }
    // Measured with the lock released: two callers may measure the same title, and emplace then
    // keeps the first entry.
    const double width = QFontMetricsF(titleFont).horizontalAdvance(text);
    std::lock_guard guard(lock);
    // A full map is emptied whole, so it never holds more than 1024 widths.
    if (widths.size() >= kKeptWidths) widths.clear();
    widths.emplace(std::move(key), width);
    return width;
}

double SwitcherMarqueeTitle::travel(double textWidth) const
{
    return scrollSpeed > 0 ? overflow(textWidth) / scrollSpeed : kFixedTravel;
}

double SwitcherMarqueeTitle::offset(double uptime, const State& state) const
{
    // Past this test the overflow is above zero, so the slide that share() divides by is too.
    if (!moves(state.textWidth)) return 0;
    const double over = overflow(state.textWidth);
    const double slide = travel(state.textWidth);
    const double period = 2 * (slide + kHold);
    // With width 200, text 280 and speed 40, the overflow is 80, a slide takes 2 s and the period
    // is 5.8 s. At t = 1.9 the offset is 40, from 2.9 to 3.8 it stays 80, and at 4.8 it is back to
    // 40.
    const double t = std::fmod(uptime - state.startUptime, period);
    const auto share = [&](double elapsed) { return std::min(1.0, std::max(0.0, elapsed / slide)); };
    if (t < kHold) return 0;
    if (t < kHold + slide) return over * share(t - kHold);
    if (t < 2 * kHold + slide) return over;
    return over * (1 - share(t - 2 * kHold - slide));
}

void SwitcherMarqueeTitle::paint(QPainter& painter, const QRectF& box, const State& state, double uptime) const
{
    // The text is drawn once into a picture; a moving title's frame copies the part inside the box.
    const SwitcherPictureCache::Key key{QStringLiteral("title ") + text,
                                        {keyValue(fontSize), keyValue(color), keyValue(box.width()), keyValue(box.height()),
                                         moves(state.textWidth), keyValue(state.textWidth)}};
    if (moves(state.textWidth)) {
        // Only this rectangle moves between frames. The key holds no offset, so every frame of a
        // slide asks for the same picture.
        const QRectF line(box.left() - offset(uptime, state), box.top(), std::max(state.textWidth, box.width()),
                          box.height());
        SwitcherPictureCache::shared().draw(painter, line, key, [&](QPainter& p) {
            p.setFont(font());
            p.setPen(color);
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }, box);
        return;
    }
    SwitcherPictureCache::shared().draw(painter, box, key, [&](QPainter& p) {
        p.setFont(font());
        p.setPen(color);
        // Text that fits comes back from elidedText unchanged, so short and cut titles share this
        // path.
        const QString shown = QFontMetricsF(p.font()).elidedText(text, Qt::ElideMiddle, box.width());
        p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    });
}

} // namespace velmor
