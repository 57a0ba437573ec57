#pragma once
// What the main window's views do, made observable for the scenario runner's `trace mainview` and
// for tests: layers shown and hidden, the loading overlay, hover changes, menus and their choice,
// permission refreshes. The fields are built only while someone listens. Main thread.

#include "platform/Value.h"

#include <QString>

#include <functional>

namespace velmor {

namespace screens {
class Menu;
struct MenuItem;
}

using MainViewTraceSink = std::function<void(const QString& event, const platform::ValueDict& fields)>;
int addMainViewTraceSink(MainViewTraceSink sink);
void removeMainViewTraceSink(int token);

bool mainViewTraceActive();
void emitMainViewTrace(const QString& event, const platform::ValueDict& fields);

template <class FieldsFn>
void traceMainView(const QString& event, FieldsFn&& fields)
{
    if (mainViewTraceActive()) emitMainViewTrace(event, fields());
}

// An item of the launcher's menus: its title looked up in the interface language, red when it
// destroys something.
screens::MenuItem launcherMenuItem(const QString& title, std::function<void()> action, bool enabled = true, bool red = false);
// Shows the menu at the pointer in the interface's direction (modal: the chosen item acts before
// this returns) and reports its items and the choice as a "menu" event.
void popUpTracedMenu(screens::Menu& menu, const QString& name);

} // namespace velmor
