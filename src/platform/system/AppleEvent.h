#pragma once
#include "platform/system/FourCharCode.h"

#include <QByteArray>

#include <cstdint>

#include <map>
#include <optional>

namespace velmor::system {

// One typed parameter of an Apple event: a descriptor type and its bytes.
struct AppleEventDescriptor {
    FourCharCode type = 0;
    QByteArray data;
    bool operator==(const AppleEventDescriptor&) const = default;
};

// An Apple event as received or sent: class, id and keyed parameters.
struct AppleEvent {
    FourCharCode eventClass = 0;
    FourCharCode eventID = 0;
    std::map<FourCharCode, AppleEventDescriptor> parameters;
    bool operator==(const AppleEvent&) const = default;

    // The parameter's enumerated value ('enum' descriptor of 4 bytes), or none.
    std::optional<FourCharCode> enumParameter(FourCharCode key) const
    {
        auto it = parameters.find(key);
        if (it == parameters.end() || it->second.type != fourCharCode("enum") || it->second.data.size() != 4)
            return std::nullopt;
        const auto* d = reinterpret_cast<const uint8_t*>(it->second.data.constData());
        return (FourCharCode(d[0]) << 24) | (FourCharCode(d[1]) << 16) | (FourCharCode(d[2]) << 8) | FourCharCode(d[3]);
    }

    static AppleEventDescriptor enumDescriptor(FourCharCode value)
    {
        QByteArray bytes(4, '\0');
        bytes[0] = char(value >> 24);
        bytes[1] = char(value >> 16);
        bytes[2] = char(value >> 8);
        bytes[3] = char(value);
        return {fourCharCode("enum"), bytes};
    }
};

// The event that opens an application, and its login-item marker.
inline constexpr FourCharCode kCoreEventClass = fourCharCode("aevt");
inline constexpr FourCharCode kAEOpenApplication = fourCharCode("oapp");
inline constexpr FourCharCode keyAEPropData = fourCharCode("prdt");
inline constexpr FourCharCode keyAELaunchedAsLogInItem = fourCharCode("lgit");

// The events sent to other applications: reopen (with its 'asko' flag, a 'bool' of one byte) and
// close, both without a reply, never interacting and not recorded, with the system's time-out.
inline constexpr FourCharCode kAEReopenApplication = fourCharCode("rapp");
inline constexpr FourCharCode kAECloseApplicationWindow = fourCharCode("clos");
inline constexpr FourCharCode keyAEReopenAsk = fourCharCode("asko");
inline constexpr FourCharCode typeAEBoolean = fourCharCode("bool");
inline constexpr int32_t kAESendNoReplyNeverInteractDontRecord = 0x1011;
inline constexpr int32_t kAEDefaultTimeout = -1;
// Apple Event Manager statuses: no such process; no handler took the event.
inline constexpr int32_t kAEProcessNotFound = -600;
inline constexpr int32_t kAEEventNotHandled = -1708;

} // namespace velmor::system
