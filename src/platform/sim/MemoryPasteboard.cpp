/*
 * Keeps a clipboard's text, write log and change count under one mutex, with an optional desktop
 * asked before a write and told after it. Without a desktop, writes are neither refused nor
 * reported. Reads and place go straight to the stored text.
 */
#include "platform/sim/MemoryPasteboard.h"

#include "platform/sim/Desktop.h"

namespace velmor::sim {

namespace {

Desktop::Call pasteboardCall(const QString& name)
{
    return Desktop::Call{QStringLiteral("system"), name, {}, std::nullopt, std::nullopt, false};
}

} // namespace

void MemoryPasteboard::clearContents()
{
    const Desktop::Call call = pasteboardCall(QStringLiteral("clearContents"));
    const bool refused = desktop && desktop->enter(call).has_value();
    if (!refused) {
        // The block ends the lock before finish, so the mutex is not held while the desktop
        // reports the call.
        std::lock_guard lock(mutex);
        text.reset();
        log << QStringLiteral("clear");
        ++changes;
    }
    if (desktop) desktop->finish(call, [] { return platform::ValueDict{}; }, platform::Value(!refused));
}

bool MemoryPasteboard::setString(const QString& value)
{
    const Desktop::Call call = pasteboardCall(QStringLiteral("setString"));
    const bool refused = desktop && desktop->enter(call).has_value();
    if (!refused) {
        std::lock_guard lock(mutex);
        text = value;
        // The change count stays as it is: clearContents and then setString raise it by one in
        // total.
        log << value;
    }
    if (desktop)
        desktop->finish(call, [&] { return platform::ValueDict{{QStringLiteral("string"), platform::Value(value)}}; },
                        platform::Value(!refused));
    return !refused;
}

void MemoryPasteboard::place(std::optional<QString> value)
{
    std::lock_guard lock(mutex);
    text = std::move(value);
    ++changes;
}

std::optional<QString> MemoryPasteboard::string()
{
    std::lock_guard lock(mutex);
    return text;
}

QStringList MemoryPasteboard::writes() const
{
    std::lock_guard lock(mutex);
    return log;
}

int MemoryPasteboard::changeCount() const
{
    std::lock_guard lock(mutex);
    return changes;
}

} // namespace velmor::sim
