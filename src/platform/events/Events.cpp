#include "platform/events/Events.h"

#include "platform/ServiceSlot.h"

#include <QHash>

namespace velmor::events {

namespace {

// Answers as a machine without a keyboard would.
class Unavailable final : public Service {
public:
    ModifierFlags currentModifierFlags() override { return 0; }
};

using Slot = platform::ServiceSlot<Service, Unavailable>;

const QHash<QString, KeyCode>& keyNames()
{
    static const QHash<QString, KeyCode> names = [] {
        using namespace key;
        QHash<QString, KeyCode> n{
            {"a", kA}, {"b", kB}, {"c", kC}, {"d", kD}, {"e", kE}, {"f", kF}, {"g", kG}, {"h", kH}, {"i", kI},
            {"j", kJ}, {"k", kK}, {"l", kL}, {"m", kM}, {"n", kN}, {"o", kO}, {"p", kP}, {"q", kQ}, {"r", kR},
            {"s", kS}, {"t", kT}, {"u", kU}, {"v", kV}, {"w", kW}, {"x", kX}, {"y", kY}, {"z", kZ},
            {"0", k0}, {"1", k1}, {"2", k2}, {"3", k3}, {"4", k4}, {"5", k5}, {"6", k6}, {"7", k7}, {"8", k8},
            {"9", k9}, {"tab", kTab}, {"space", kSpace}, {"esc", kEscape}, {"grave", kGrave},
            {"return", kReturn}, {"delete", kDelete}, {"f1", kF1}, {"f2", kF2}, {"f3", kF3}, {"f4", kF4},
            {"f5", kF5}, {"f6", kF6}, {"f7", kF7}, {"f8", kF8}, {"f9", kF9}, {"f10", kF10}, {"f11", kF11},
            {"f12", kF12}, {"left", kLeftArrow}, {"right", kRightArrow}, {"up", kUpArrow}, {"down", kDownArrow},
            {"minus", kMinus}, {"equal", kEqual}, {"comma", kComma}, {"period", kPeriod}, {"slash", kSlash},
            {"cmd", kCommand}, {"shift", kShift}, {"ctrl", kControl}, {"opt", kOption}, {"fn", kFunction},
            {"caps", kCapsLock}, {"rcmd", kRightCommand}, {"rshift", kRightShift}, {"ropt", kRightOption},
            {"rctrl", kRightControl}, {"missioncontrol", kMissionControl}, {"spotlight", kSpotlight},
            {"dictation", kDictation}, {"dnd", kDoNotDisturb},
        };
        return n;
    }();
    return names;
}

} // namespace

Service* install(Service* backend) { return Slot::install(backend); }

Service& service() { return Slot::get("events"); }

std::optional<KeyCode> keyCodeNamed(const QString& name)
{
    auto it = keyNames().find(name.toLower());
    if (it == keyNames().end()) return std::nullopt;
    return *it;
}

std::optional<QString> keyName(KeyCode code)
{
    // Several names may share a code; the table is small, so the first in name order wins.
    std::optional<QString> best;
    for (auto it = keyNames().begin(); it != keyNames().end(); ++it) {
        if (it.value() == code && (!best || it.key() < *best)) best = it.key();
    }
    return best;
}

} // namespace velmor::events
