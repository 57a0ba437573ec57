#pragma once
#include <cstdint>

namespace velmor::windowserver {

// A process serial number: the window server's name for a process, looked up by pid.
struct ProcessSerialNumber {
    uint32_t highLongOfPSN = 0;
    uint32_t lowLongOfPSN = 0;
    bool operator==(const ProcessSerialNumber&) const = default;
};

} // namespace velmor::windowserver
