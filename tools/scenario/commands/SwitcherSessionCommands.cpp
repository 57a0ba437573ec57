// The switcher session's life as it happens: one `session` line per event (opened, moved, released,
// confirmed, focused, cancelled, closed, refreshed), streamed for the whole run.

#include "model/AXWindowInfo.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "services/AppServices.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/TriggerKeys.h"

#include <QJsonArray>

namespace velmor::scenario {

namespace {

// Streams the switcher session's events for the length of a run. One handler set on the switcher
// writes a line for an event with the fields passed along, turned into JSON by a recursive
// function, and for some events adds state read from the session at that moment. The handler
// refers to the run's context, so the returned function takes it off the switcher at the end.
QJsonValue fieldJson(const platform::Value& value)
{
    // Decided by kind before the other readings are tried, so a boolean prints as true or false
    // whatever they would give for it.
    if (value.kind() == platform::Value::Kind::boolean) return value.asBool().value_or(false);
    if (const auto text = value.asString()) return *text;
    if (const auto n = value.asInt64()) return qint64(*n);
    if (const platform::ValueArray* items = value.asArray()) {
        QJsonArray out;
        for (const platform::Value& item : *items) out.append(fieldJson(item));
        return out;
    }
    // A value that none of the readings fits prints as null; inside an array it becomes a null
    // item, so the items after it keep their places.
    return QJsonValue();
}

void writeSession(ScenarioContext& ctx, const AppWindowSwitcher& s, SwitcherSessionEvent event,
                  const platform::ValueDict& fields)
{
    OutputLine out(key("session"));
    out.add(key("event"), rawValue(event));
    // This state is read from the switcher at the time opened is reported; the fields passed with
    // the event follow further down.
    if (event == SwitcherSessionEvent::opened) {
        out.add(key("global"), s.session().isGlobal());
        out.add(key("pid"), s.session().app() ? QJsonValue(s.session().app()->processIdentifier()) : QJsonValue());
        QJsonArray cards;
        for (const AXWindowInfo& card : s.session().cards()) cards.append(qint64(card.windowID));
        out.add(key("cards"), cards);
        out.add(key("currentIndex"), s.session().selectedIndex());
        out.add(key("triggerKeyCode"), s.triggerKeys().triggerKeyCode());
        out.add(key("triggerModifiers"), hexText(s.triggerKeys().triggerModifiers()));
    }
    if (event == SwitcherSessionEvent::opened || event == SwitcherSessionEvent::closed)
        out.add(key("sessionGeneration"), s.session().generation());
    for (const auto& [name, value] : fields) out.add(name, fieldJson(value));
    ctx.write(out);
}

const StreamRegistrar sessionStream("session", [](ScenarioContext& ctx) -> std::function<void()> {
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    switcher.setSessionTrace([&ctx, &switcher](SwitcherSessionEvent event, const platform::ValueDict& fields) {
        writeSession(ctx, switcher, event, fields);
    });
    return [] {
        if (!AppServices::exists()) return;
        if (AppWindowSwitcher* s = AppServices::current().existing<AppWindowSwitcher>()) s->setSessionTrace(nullptr);
    };
});

} // namespace

} // namespace velmor::scenario
