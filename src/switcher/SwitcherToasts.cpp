/*
 * Turns the switcher's refusals and results into toasts. Each message function looks up its
 * localized text, picks a symbol and style, and hands them to one builder that fills in the
 * settings the toasts share. The finished config then goes to the shared WindowManager, on the
 * main thread. Text and theme are therefore settled on the calling thread, before any switch of
 * threads.
 */
#include "switcher/SwitcherToasts.h"

#include "platform/screens/Screens.h"
#include "services/Localization.h"
#include "services/NumberFormat.h"
#include "services/SwitcherSettings.h"
#include "toasts/WindowManager.h"

namespace velmor {

namespace {

const QString kWarningSymbol = QStringLiteral("exclamationmark.triangle.fill");

// The theme is read here, on the calling thread, when the toast is built.
HUDConfig switcherHUDConfig(const QString& message, std::optional<QString> symbol, HUDStyle style,
                            bool centerOnFullScreenFrame = false)
{
    HUDConfig config;
    config.id = QStringLiteral("switcherHud");
    config.message = message;
    config.systemImage = std::move(symbol);
    config.style = style;
    config.theme = SwitcherToasts::switcherHUDTheme();
    config.duration = 1.5;
    config.skipWhileVisible = false;
    config.verticalPosition = ClipboardVerticalPosition::center;
    config.offsetX = 0;
    config.offsetY = 0;
    // True only for the cross-space refusal; the other toasts keep the default.
    config.centerOnFullScreenFrame = centerOnFullScreenFrame;
    config.level = SwitcherToasts::kSwitcherHUDLevel;
    return config;
}

} // namespace

HUDMessageTheme SwitcherToasts::switcherHUDTheme()
{
    // The glass setting wins: while it is on, the appearance is not consulted.
    if (SwitcherSettings::glassPanelEnabled()) return HUDMessageTheme::glass;
    return screens::effectiveAppearance() == screens::Appearance::dark ? HUDMessageTheme::dark : HUDMessageTheme::light;
}

void SwitcherToasts::showSwitcherHUD(const HUDConfig& config)
{
    // On main the toast is handed over before this returns; queueing it would delay it behind work
    // already waiting there.
    if (dispatch::isMainThread()) {
        WindowManager::shared().showHUD(config);
        return;
    }
    // The config is captured by value, since the caller's object may be gone when the block runs.
    dispatch::main().async([config] { WindowManager::shared().showHUD(config); });
}

void SwitcherToasts::showCrossSpaceBlockedHUD()
{
    showSwitcherHUD(switcherHUDConfig(L(QStringLiteral("跨空间操作可能导致窗口异常，已禁止")), kWarningSymbol,
                                      HUDStyle::warning, true));
}

void SwitcherToasts::showSkippedOtherSpaceWindowsHUD(int count)
{
    // The count fills the %d, so 3 gives "已跳过 3 个其他空间窗口" before translation. Zero is not filtered
    // out here.
    showSwitcherHUD(switcherHUDConfig(localizedNumberFormat(QStringLiteral("已跳过 %d 个其他空间窗口"), count),
                                      kWarningSymbol, HUDStyle::warning));
}

void SwitcherToasts::showNoOpenWindowsHUD()
{
    // The one message without a symbol.
    showSwitcherHUD(switcherHUDConfig(L(QStringLiteral("当前未打开窗口")), std::nullopt, HUDStyle::info));
}

void SwitcherToasts::showNoWindowsOnCurrentSpaceHUD()
{
    showSwitcherHUD(switcherHUDConfig(L(QStringLiteral("当前空间无可用窗口")), kWarningSymbol, HUDStyle::warning));
}

void SwitcherToasts::showExclusionFeaturesCopiedHUD()
{
    showSwitcherHUD(switcherHUDConfig(L(QStringLiteral("窗口特征已复制，可到设置中添加剔除规则")),
                                      QStringLiteral("doc.on.doc.fill"), HUDStyle::info));
}

void SwitcherToasts::showCloseFailuresHUD(int count)
{
    // Takes the count as the skipped-windows message does, but in the error style, which it shares
    // with the launch failure.
    showSwitcherHUD(switcherHUDConfig(localizedNumberFormat(QStringLiteral("%d 个窗口未能关闭"), count),
                                      QStringLiteral("xmark.circle.fill"), HUDStyle::error));
}

void SwitcherToasts::showNoCardToCaptureHUD()
{
    showSwitcherHUD(switcherHUDConfig(L(QStringLiteral("当前没有可采集的窗口卡片")), kWarningSymbol, HUDStyle::warning));
}

void SwitcherToasts::showLaunchFailedHUD()
{
    showSwitcherHUD(switcherHUDConfig(L(QStringLiteral("应用启动失败")), QStringLiteral("xmark.circle.fill"), HUDStyle::error));
}

} // namespace velmor
