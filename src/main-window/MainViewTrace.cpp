/*
 * Keeps the trace listeners in one shared registry and shows menus whose outcome those listeners
 * can follow. A menu to be shown is copied item by item, and each copied action is wrapped so that
 * it reports first and acts second. The copy is what pops up, so the caller's menu keeps its own
 * actions.
 */
#include "main-window/MainViewTrace.h"

#include "platform/events/Events.h"
#include "platform/screens/Menu.h"
#include "services/AppLanguage.h"
#include "services/Localization.h"
#include "services/SinkRegistry.h"

namespace velmor {

namespace {
SinkRegistry<MainViewTraceSink>& mainViewSinks()
{
    static SinkRegistry<MainViewTraceSink> sinks;
    return sinks;
}
} // namespace

int addMainViewTraceSink(MainViewTraceSink sink) { return mainViewSinks().add(std::move(sink)); }
void removeMainViewTraceSink(int token) { mainViewSinks().remove(token); }
bool mainViewTraceActive() { return !mainViewSinks().isEmpty(); }
void emitMainViewTrace(const QString& event, const platform::ValueDict& fields) { mainViewSinks().call(event, fields); }

screens::MenuItem launcherMenuItem(const QString& title, std::function<void()> action, bool enabled, bool red)
{
    screens::MenuItem item;
    item.title = L(title);
    item.action = std::move(action);
    item.isEnabled = enabled;
    item.isDestructive = red;
    return item;
}

void popUpTracedMenu(screens::Menu& menu, const QString& name)
{
    // The menu is held by reference, which is sound because the wrapped actions run before popUp
    // returns. An empty choice becomes an empty value under "chosen".
    auto report = [&menu, name](std::optional<int> chosen) {
        traceMainView(QStringLiteral("menu"), [&] {
            platform::ValueArray items;
            for (const screens::MenuItem& item : menu.items()) {
                if (item.isSeparator) items.push_back(QStringLiteral("-"));
                else items.push_back(platform::ValueDict{{QStringLiteral("title"), item.title},
                                                         {QStringLiteral("enabled"), item.isEnabled}});
            }
            return platform::ValueDict{{QStringLiteral("menu"), name},
                                       {QStringLiteral("items"), items},
                                       {QStringLiteral("chosen"), chosen ? platform::Value(*chosen) : platform::Value()}};
        });
    };
    // The choice is reported before its action runs, so what the action does follows it.
    screens::Menu traced;
    // Separators are copied unwrapped but still count towards the index, so the number matches the
    // place in the reported items: in "Open, separator, Delete", choosing Delete reports 2.
    for (size_t i = 0; i < menu.items().size(); ++i) {
        screens::MenuItem item = menu.items()[i];
        if (!item.isSeparator)
            item.action = [report, action = item.action, index = int(i)] {
                report(index);
                if (action) action();
            };
        traced.addItem(std::move(item));
    }
    // The menu reads in the interface's direction, as the main view does.
    traced.setLayoutDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Without a choice no wrapped action has reported, so the event is sent from here.
    if (!traced.popUp(events::mouseLocation())) report(std::nullopt);
}

} // namespace velmor
