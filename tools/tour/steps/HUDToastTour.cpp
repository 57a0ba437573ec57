// Toasts in each theme, every style once and a long message that wraps.

#include "tour/ToastSheet.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

namespace velmor::tour {

namespace {

// Builds the toast configs for one theme from a table of style, message and optional symbol. The
// step below calls it once per theme and hands the result to a ToastSheet, which is saved as one
// picture. The table's order is the order of the returned vector. The info entry has no symbol, so
// the sheet also gets a config whose systemImage is nullopt.
std::vector<HUDConfig> sampleToasts(HUDMessageTheme theme)
{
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
    std::vector<HUDConfig> configs;
    for (const auto& [style, message, symbol] : toasts) {
        HUDConfig config;
        // The id is the same for all the samples, so it cannot be used to tell them apart.
        config.id = QStringLiteral("tour");
        config.message = message;
        config.systemImage = symbol;
        config.style = style;
        config.theme = theme;
        configs.push_back(config);
    }
    return configs;
}

const TourStepRegistrar toastsStep(150, QStringLiteral("toasts"), [](TourContext& tour) {
    for (HUDMessageTheme theme : {HUDMessageTheme::dark, HUDMessageTheme::light, HUDMessageTheme::glass}) {
        ToastSheet sheet(sampleToasts(theme));
        // The theme's raw value ends the name, which keeps the three pictures from sharing one.
        tour.saveScreenshot(sheet, QStringLiteral("toasts-") + rawValue(theme));
    }
});

} // namespace

} // namespace velmor::tour
