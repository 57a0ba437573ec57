// Toasts in each theme, every style once and a long message that wraps, over a backdrop with light
// and dark parts so the translucent fills show.

#include "toasts/HUDLayout.h"
#include "toasts/HUDView.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace velmor::tour {

namespace {

class ToastSheet : public QWidget {
public:
    explicit ToastSheet(HUDMessageTheme theme)
    {
        const auto metrics = HUDLayout::Metrics::system();
        const std::vector<std::tuple<HUDStyle, QString, std::optional<QString>>> toasts = {
            {HUDStyle::success, QStringLiteral("窗口特征已复制，可到设置中添加剔除规则"), QStringLiteral("doc.on.doc.fill")},
            {HUDStyle::info, QStringLiteral("当前未打开窗口"), std::nullopt},
            {HUDStyle::warning, QStringLiteral("当前空间无可用窗口"), QStringLiteral("exclamationmark.triangle.fill")},
            {HUDStyle::error, QStringLiteral("跨空间操作可能导致窗口异常，已禁止"), QStringLiteral("exclamationmark.circle.fill")},
            {HUDStyle::warning,
             QStringLiteral("A long message wraps onto further lines once it reaches the widest a toast may be: "
                            "已跳过 3 个其他空间窗口，请切换到对应空间后再试。"),
             QStringLiteral("exclamationmark.triangle.fill")},
        };
        int y = 24;
        for (const auto& [style, message, symbol] : toasts) {
            HUDConfig config;
            config.id = QStringLiteral("tour");
            config.message = message;
            config.systemImage = symbol;
            config.style = style;
            config.theme = theme;
            const platform::Size size = HUDLayout::size(config, metrics);
            auto* view = new HUDView(config, this);
            view->setGeometry(int((kWidth - size.width) / 2), y, int(size.width), int(size.height));
            y += int(size.height) + 16;
        }
        resize(kWidth, y + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient backdrop(0, 0, width(), 0);
        backdrop.setColorAt(0, QColor(32, 48, 92));
        backdrop.setColorAt(0.5, QColor(214, 120, 96));
        backdrop.setColorAt(1, QColor(240, 236, 228));
        painter.fillRect(rect(), backdrop);
    }

private:
    static constexpr int kWidth = 640;
};

const TourStepRegistrar toastsStep(150, QStringLiteral("toasts"), [](TourContext& tour) {
    for (HUDMessageTheme theme : {HUDMessageTheme::dark, HUDMessageTheme::light, HUDMessageTheme::glass}) {
        ToastSheet sheet(theme);
        tour.saveScreenshot(sheet, QStringLiteral("toasts-") + rawValue(theme));
    }
});

} // namespace

} // namespace velmor::tour
