// The session entry points the hot key reaches.
//
// FIXME: least forms. Each only traces its arguments; opening a panel over the cards, moving its
// selection, key repeat and the teardown replace them with the session's life cycle.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"

namespace velmor {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

void AppWindowSwitcher::openSwitcherSession(const std::optional<workspace::RunningApplication>& app,
                                            const std::vector<AXWindowInfo>& windows, events::KeyCode triggerKeyCode,
                                            events::ModifierFlags triggerModifiers)
{
    traceEntry(QStringLiteral("openSwitcherSession"), [&] {
        ValueArray cards;
        for (const AXWindowInfo& card : windows) cards.push_back(Value(int64_t(card.windowID)));
        // No initial selection is chosen yet: no panel opens.
        return ValueDict{{QStringLiteral("pid"), app ? Value(app->processIdentifier()) : Value()},
                         {QStringLiteral("cards"), Value(cards)},
                         {QStringLiteral("currentIndex"), Value()},
                         {QStringLiteral("triggerKeyCode"), Value(int(triggerKeyCode))},
                         {QStringLiteral("triggerModifiers"), Value(int64_t(triggerModifiers))}};
    });
}

void AppWindowSwitcher::moveSelection(int direction)
{
    traceEntry(QStringLiteral("moveSelection"),
               [&] { return ValueDict{{QStringLiteral("direction"), Value(direction)}}; });
}

void AppWindowSwitcher::armTriggerRepeat() { traceEntry(QStringLiteral("armTriggerRepeat")); }

void AppWindowSwitcher::closeSwitcher(std::function<void()> completion)
{
    traceEntry(QStringLiteral("closeSwitcher"),
               [&] { return ValueDict{{QStringLiteral("completion"), Value(completion != nullptr)}}; });
    if (completion) completion();
}

} // namespace velmor
