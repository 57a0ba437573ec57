#pragma once
// The modifier keys the user holds, as the tutorial's key pictures light them: a global and a local
// flags-changed monitor, both handing the event to the next main turn, where `flags` becomes its
// device-independent flags (caps lock included). Empty until the first flags event after start(),
// even when a modifier is already held. The local monitor passes every event on. Owned by the
// tutorial controller for one presentation; destroying it removes the monitors. Main thread.

#include "platform/events/EventMonitor.h"
#include "platform/events/ModifierFlags.h"

#include <QObject>

#include <optional>

namespace velmor {

class ModifierFlagsObserver : public QObject {
    Q_OBJECT

public:
    ModifierFlagsObserver() = default;
    ~ModifierFlagsObserver() override;

    events::ModifierFlags flags() const { return heldFlags; }

    // Removes the monitors installed before, then installs both anew.
    void start();
    void stop();

    // The monitors installed now, for the tutorial's dumps.
    const std::optional<events::EventMonitor>& globalMonitor() const { return global; }
    const std::optional<events::EventMonitor>& localMonitor() const { return local; }

signals:
    void flagsChanged();

private:
    void receive(events::ModifierFlags rawFlags);

    events::ModifierFlags heldFlags = 0;
    std::optional<events::EventMonitor> global;
    std::optional<events::EventMonitor> local;
};

} // namespace velmor
