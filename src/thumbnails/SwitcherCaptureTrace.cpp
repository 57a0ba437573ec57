#include "thumbnails/SwitcherCaptureTrace.h"

#include "services/AppServices.h"

namespace velmor {

SwitcherCaptureTrace& SwitcherCaptureTrace::shared() { return AppServices::current().shared<SwitcherCaptureTrace>(); }

void SwitcherCaptureTrace::setSink(Sink s)
{
    std::lock_guard guard(mutex);
    sink = std::move(s);
}

bool SwitcherCaptureTrace::isOn() const
{
    std::lock_guard guard(mutex);
    return sink != nullptr;
}

void SwitcherCaptureTrace::trace(const QString& event, const std::function<platform::ValueDict()>& fields)
{
    Sink s;
    {
        std::lock_guard guard(mutex);
        s = sink;
    }
    if (s) s(event, fields());
}

} // namespace velmor
