#pragma once
// The installed system service with some capabilities answered as another desktop answers them
// (the X11 one has no permissions and no capture content, whatever the simulated OS version);
// installed for the overlay's lifetime, everything else still answered below it.

#include "platform/system/ForwardingService.h"
#include "platform/system/System.h"

#include <map>

namespace velmor::test {

class CapabilityOverlay final : public system::ForwardingService {
public:
    explicit CapabilityOverlay(std::map<system::Capability, bool> answers)
        : ForwardingService(system::service()), answers(std::move(answers)), previous(system::install(this))
    {
    }
    ~CapabilityOverlay() override { system::install(previous); }
    CapabilityOverlay(const CapabilityOverlay&) = delete;
    CapabilityOverlay& operator=(const CapabilityOverlay&) = delete;

    bool supports(system::Capability capability) override
    {
        const auto it = answers.find(capability);
        return it != answers.end() ? it->second : ForwardingService::supports(capability);
    }

private:
    std::map<system::Capability, bool> answers;
    system::Service* previous;
};

} // namespace velmor::test
