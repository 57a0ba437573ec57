#pragma once
// Event monitors of our application. A local monitor sees the events sent to our own application
// (in installation order) and may swallow one by answering none; a global monitor gets a copy of
// the events sent to other applications (key events only while we are trusted) and cannot change
// them. Handlers run on main.

#include "platform/events/AppEvent.h"
#include "platform/events/EventTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor::events {

using GlobalMonitorHandler = std::function<void(const AppEvent& event)>;
using LocalMonitorHandler = std::function<std::optional<AppEvent>(const AppEvent& event)>;

using MonitorID = uint64_t;

// One installed monitor, owned: destroying the handle removes it.
class EventMonitor {
public:
    EventMonitor(EventMonitor&& other) noexcept : monitorID(other.monitorID) { other.monitorID = 0; }
    EventMonitor& operator=(EventMonitor&& other) noexcept;
    ~EventMonitor();
    EventMonitor(const EventMonitor&) = delete;
    EventMonitor& operator=(const EventMonitor&) = delete;

    MonitorID id() const { return monitorID; }
    // How log lines print it.
    QString description() const { return QStringLiteral("EventMonitor#%1").arg(monitorID); }

private:
    friend std::optional<EventMonitor> addGlobalMonitor(EventMask, GlobalMonitorHandler);
    friend std::optional<EventMonitor> addLocalMonitor(EventMask, LocalMonitorHandler);
    explicit EventMonitor(MonitorID id) : monitorID(id) {}
    MonitorID monitorID = 0;
};

// None when the monitor cannot be installed.
std::optional<EventMonitor> addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler);
std::optional<EventMonitor> addLocalMonitor(EventMask mask, LocalMonitorHandler handler);

// How an optional monitor prints in log lines: "Optional(EventMonitor#3)" or "nil".
QString describe(const std::optional<EventMonitor>& monitor);

} // namespace velmor::events
