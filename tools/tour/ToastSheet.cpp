/*
 * Stacks one HUDView per config in a fixed-width column, each centred and sized by HUDLayout, and
 * paints a left-to-right gradient behind them. The sheet's height follows from the stack, so it is
 * ready to grab once constructed.
 */
#include "tour/ToastSheet.h"

#include "toasts/HUDLayout.h"
#include "toasts/HUDView.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmor::tour {

ToastSheet::ToastSheet(const std::vector<HUDConfig>& toasts)
{
    const auto metrics = HUDLayout::Metrics::system();
    int y = 24;
    for (const HUDConfig& config : toasts) {
        const platform::Size size = HUDLayout::size(config, metrics);
        auto* view = new HUDView(config, this);
        view->setGeometry(int((kWidth - size.width) / 2), y, int(size.width), int(size.height));
        y += int(size.height) + 16;
    }
    // The 16 already added below the last toast plus 8 matches the top margin of 24: one toast 40
    // high gives 24 + 40 + 16 + 8 = 88.
    resize(kWidth, y + 8);
}

void ToastSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient backdrop(0, 0, width(), 0);
    backdrop.setColorAt(0, QColor(32, 48, 92));
    backdrop.setColorAt(0.5, QColor(214, 120, 96));
    backdrop.setColorAt(1, QColor(240, 236, 228));
    painter.fillRect(rect(), backdrop);
}

} // namespace velmor::tour
