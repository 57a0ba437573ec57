/*
 * Offers three title scroll speeds and, when the stored speed really changes, has an open switcher
 * panel laid out again. The constructor fills the row and observes its key. A notification reaches
 * follow(), which compares the selection with the last one seen and passes a real change to
 * reflowOpenPanel(), which checks the switcher's state before acting.
 */
#include "settings/TitleScrollSpeedRow.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "services/Localization.h"
#include "settings/SettingsRowTexts.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"

namespace velmor {

const SettingsChoiceDefinition& TitleScrollSpeedRow::definition()
{
    static const SettingsChoiceDefinition table = {
        "滚动速度", "名称按恒定速度滚动，与标题长短、窗口大小和标题字号无关；标题越长滚动耗时越久，速度不变。",
        "switcher.titleScrollSpeed", "slow", {{"slow", "慢"}, {"medium", "中"}, {"fast", "快"}}};
    return table;
}

TitleScrollSpeedRow::TitleScrollSpeedRow(QWidget* parent)
    : SettingsChoiceRow(L(definition().title), L(definition().help), localizedChoiceOptions(definition().options),
                        definition().key, definition().defaultValue, parent)
{
    setObjectName(definition().key);
    auto* texts = new SettingsRowTexts(*this);
    texts->text(definition().title, [this](const QString& title) {
        setTitleTexts(title, L(definition().help));
        setOptions(localizedChoiceOptions(definition().options));
    });
    // Set before observing starts, so the first notification has a value to compare with.
    seen = selection();
    speedObservation = defaults::Observation(defaults::observe(storageKey(), [this] { follow(); }));
}

void TitleScrollSpeedRow::follow()
{
    const QString now = selection();
    if (now == seen) return;
    // Updated even while the row is hidden, so a change made then is not replayed once the row is
    // visible.
    seen = now;
    // The row acts only while it is on screen.
    if (isVisible()) reflowOpenPanel();
}

void TitleScrollSpeedRow::reflowOpenPanel()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    if (!switcher.switcherWindow()) return;
    // With 5 cards, index 4 passes and 5 does not; an empty list turns every index away.
    if (switcher.session().selectedIndex() < 0 || size_t(switcher.session().selectedIndex()) >= switcher.session().cards().size()) return;
    switcher.panelReflow().reflowPanelForTitleSettings();
}

} // namespace velmor
