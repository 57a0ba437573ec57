#pragma once
#include "platform/Diagnostics.h"

#include <QString>

#include <atomic>

namespace velmor::platform {

// The installed backend of one platform service. Each service has its own slot, so a new service
// joins without touching any list shared with the others. Installation happens on main before the
// service is used (start-up, a test's fixture); readers on any thread see the pointer atomically.
// With nothing installed, readers get the Fallback, which answers every call as a platform without
// that capability would, and a report is made once.
template <class Service, class Fallback>
class ServiceSlot {
public:
    // Returns the backend installed before, so that the caller can restore it.
    static Service* install(Service* backend) { return slot().current.exchange(backend); }

    static Service& get(const char* name)
    {
        if (Service* s = slot().current.load()) return *s;
        static Fallback fallback;
        if (!slot().warned.exchange(true))
            report(QStringLiteral("[Platform] no %1 backend installed; calls fail").arg(QLatin1String(name)));
        return fallback;
    }

private:
    static ServiceSlot& slot()
    {
        static ServiceSlot s;
        return s;
    }
    std::atomic<Service*> current{nullptr};
    std::atomic<bool> warned{false};
};

} // namespace velmor::platform
