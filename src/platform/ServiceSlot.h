#pragma once
#include "platform/Diagnostics.h"

#include <QString>

#include <atomic>

namespace velmor::platform {

// The installed backend of one platform service. Each service owns its own slot, so a new service
// joins without touching any list shared with the others. Installation happens on main before the
// service is used (start-up, a test's fixture); readers on any thread see the pointer atomically.
// With nothing installed, readers get the service's fallback, which answers every call as a
// platform without that capability would, and a warning is printed once.
template <class Service>
class ServiceSlot {
public:
    // Returns the backend installed before, so that the caller can restore it.
    Service* install(Service* backend) { return current.exchange(backend); }
    Service* installed() const { return current.load(); }

    Service& get(Service& fallback, const char* name) const
    {
        if (Service* s = current.load()) return *s;
        if (!warned.exchange(true))
            report(QStringLiteral("[Platform] no %1 backend installed; calls fail").arg(QLatin1String(name)));
        return fallback;
    }

private:
    std::atomic<Service*> current{nullptr};
    mutable std::atomic<bool> warned{false};
};

} // namespace velmor::platform
