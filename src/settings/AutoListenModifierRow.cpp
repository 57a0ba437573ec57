/*
 * Lets the user choose the modifier for auto-listen and passes a pick on to the running manager.
 * The picker's texts come from static functions, because the segments are built before the row
 * itself exists. A pick is stored first and then announced through modifierChanged; the display is
 * refreshed by follow, which also runs when the key changes from elsewhere.
 */
#include "settings/AutoListenModifierRow.h"

#include "launcher/DockAutoListenManager.h"
#include "launcher/KeyDisplay.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"

namespace velmor {

namespace {

std::vector<SettingsSegmentedPicker::Segment> autoListenSegments()
{
    std::vector<SettingsSegmentedPicker::Segment> segments;
    for (AutoListenModifierRow::ModifierChoice c : AutoListenModifierRow::choices())
        segments.push_back({AutoListenModifierRow::rawValue(c), AutoListenModifierRow::pickerText(c)});
    return segments;
}

} // namespace

// This order is the order of the segments: command, control, option. The all-apps row puts option
// before control.
const std::array<AutoListenModifierRow::ModifierChoice, 3>& AutoListenModifierRow::choices()
{
    static const std::array<ModifierChoice, 3> all = {ModifierChoice::command, ModifierChoice::control, ModifierChoice::option};
    return all;
}

// These texts are both the segment identifiers and the stored values, so renaming one would leave
// an existing setting without a matching segment.
QString AutoListenModifierRow::rawValue(ModifierChoice choice)
{
    switch (choice) {
    case ModifierChoice::command: return QStringLiteral("command");
    case ModifierChoice::control: return QStringLiteral("control");
    case ModifierChoice::option: return QStringLiteral("option");
    }
    return {};
}

QString AutoListenModifierRow::pickerText(ModifierChoice choice)
{
    switch (choice) {
    case ModifierChoice::command: return shownModifiers(events::kCommandFlag);
    case ModifierChoice::control: return shownModifiers(events::kControlFlag);
    case ModifierChoice::option: return shownModifiers(events::kOptionFlag);
    }
    return {};
}

AutoListenModifierRow::AutoListenModifierRow(QWidget* parent)
    : SettingsSegmentedRow(L(kTitle), L(kHelp), autoListenSegments(), kMinimumSegmentWidth, parent)
{
    setObjectName(kKey);
    follow();
    picker()->onPicked = [](const QString& value) {
        // The value is stored before modifierChanged runs, so a synchronisation started there can
        // read the new modifier.
        defaults::set(kKey, platform::Value(value));
        modifierChanged();
    };
    observation = defaults::Observation(defaults::observe(kKey, [this] { follow(); }));
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this,
            [this] { setTitleTexts(L(kTitle), L(kHelp)); });
}

// The default applies only when the key holds no string. A stored text that is unknown is returned
// as it is, not replaced by "command".
QString AutoListenModifierRow::selection() const { return defaults::string(kKey).value_or(kDefault); }

void AutoListenModifierRow::follow()
{
    // A stored text no segment stands for shows no segment chosen.
    picker()->setSelection(selection());
}

void AutoListenModifierRow::modifierChanged()
{
    DockAutoListenManager& manager = DockAutoListenManager::shared();
    // Without a running manager there are no bindings to realign, so the pick stays in the
    // defaults and nothing is logged or requested.
    if (!manager.isRunning) return;
    appLog(QStringLiteral("[DockAutoListenManager] 首键修饰键已切换，重新对齐"));
    traceEntry(QStringLiteral("requestSync"), [] { return platform::ValueDict{{QStringLiteral("preferLiveDock"), platform::Value(true)}}; });
    manager.requestSync(true);
}

} // namespace velmor
