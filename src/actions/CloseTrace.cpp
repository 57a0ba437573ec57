/*
 * Turns steps of the close path into events on the current root's trace channel. Each helper
 * passes a closure that builds the fields, so that work happens only if the channel calls it. The
 * closures capture by reference and are valid only during the call. An effect goes through
 * window(), which adds the window number.
 */
#include "actions/CloseTrace.h"

#include "services/AppServices.h"

namespace velmor {

CloseTrace& CloseTrace::shared() { return AppServices::current().shared<CloseTrace>(); }

void CloseTrace::window(const QString& event, uint32_t wid, const std::function<platform::ValueDict()>& more)
{
    shared().trace(event, [&] {
        platform::ValueDict fields = more ? more() : platform::ValueDict{};
        // Written after more() has run, so a "wid" among the further fields is overwritten.
        fields[QStringLiteral("wid")] = platform::Value(int64_t(wid));
        return fields;
    });
}

void CloseTrace::batch(const QString& phase, int generation)
{
    shared().trace(QStringLiteral("batch"), [&] {
        return platform::ValueDict{{QStringLiteral("phase"), platform::Value(phase)},
                                   {QStringLiteral("generation"), platform::Value(generation)}};
    });
}

void CloseTrace::effect(const QString& phase, uint32_t wid, const std::shared_ptr<SwitcherCloseEffectToken>& token,
                        const QString& reason)
{
    CloseTrace& trace = shared();
    window(QStringLiteral("effect"), wid, [&] {
        platform::ValueDict fields{{QStringLiteral("phase"), platform::Value(phase)}};
        if (!reason.isEmpty()) fields[QStringLiteral("reason")] = platform::Value(reason);
        // Calling an empty std::function throws, so the numbering is asked only when set;
        // otherwise "id" is still written, with an empty value.
        const std::optional<int> id = token && trace.effectIds ? trace.effectIds(token) : std::nullopt;
        fields[QStringLiteral("id")] = id ? platform::Value(*id) : platform::Value();
        return fields;
    });
}

} // namespace velmor
