#include "actions/CloseTrace.h"

#include "services/AppServices.h"

namespace velmor {

CloseTrace& CloseTrace::shared() { return AppServices::current().shared<CloseTrace>(); }

void CloseTrace::window(const QString& event, uint32_t wid, const std::function<platform::ValueDict()>& more)
{
    shared().trace(event, [&] {
        platform::ValueDict fields = more ? more() : platform::ValueDict{};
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

} // namespace velmor
