/*
 * Builds the row from three source texts that double as L() lookup keys, so the same constants
 * serve construction and every later languageChanged signal. A click goes through the static
 * replayGuide(), which needs no row instance.
 */
#include "settings/ReplayGuideRow.h"

#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "settings/SettingsLink.h"
#include "settings/SettingsPushButton.h"

namespace velmor {

namespace {
const QString kReplayTitle = QStringLiteral("首次启动引导");
const QString kReplayHelp = QStringLiteral("在屏幕中央重新展示首次启动时的快捷键引导浮层。");
const QString kReplayButton = QStringLiteral("重新引导");
} // namespace

ReplayGuideRow::ReplayGuideRow(QWidget* parent)
    : SettingsControlRow(L(kReplayTitle), L(kReplayHelp), new SettingsPushButton(L(kReplayButton)), 0, parent)
{
    setObjectName(kId);
    replay = static_cast<SettingsPushButton*>(control());
    connect(replay, &QAbstractButton::clicked, this, [] { replayGuide(); });
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] { relocalize(); });
}

void ReplayGuideRow::replayGuide()
{
    // An unset link makes the click do nothing.
    if (const auto& replay = settingsLink().replayFirstLaunchGuide) replay();
}

void ReplayGuideRow::relocalize()
{
    // Looks up the constants again, never the text already shown, which is translated.
    setTitleTexts(L(kReplayTitle), L(kReplayHelp));
    replay->setText(L(kReplayButton));
    replay->updateGeometry();
}

} // namespace velmor
