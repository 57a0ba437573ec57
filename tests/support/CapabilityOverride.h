#pragma once
// While it lives, the installed system service answers the chosen capabilities otherwise (a desktop
// without a system Dock, …) and everything else as before. Header only.

#include "platform/system/ForwardingService.h"
#include "platform/system/System.h"

#include <map>

namespace velmor::test {

class CapabilityOverride final : public system::ForwardingService {
public:
    explicit CapabilityOverride(std::map<system::Capability, bool> answers)
        : ForwardingService(system::service()), answers(std::move(answers))
    {
        previous = system::install(this);
    }
    ~CapabilityOverride() override { system::install(previous); }
    CapabilityOverride(const CapabilityOverride&) = delete;
    CapabilityOverride& operator=(const CapabilityOverride&) = delete;

    bool supports(system::Capability capability) override
    {
        auto it = answers.find(capability);
        return it != answers.end() ? it->second : base.supports(capability);
    }

private:
    std::map<system::Capability, bool> answers;
    system::Service* previous = nullptr;
};

} // namespace velmor::test
