/*
 * Switches an app's enhanced user interface attribute off and keeps, in the returned record, what
 * restore() needs to switch it back on.
 */
#include "actions/EnhancedUserInterfaceRestore.h"

#include "platform/ax/Accessibility.h"

namespace velmor {

std::shared_ptr<EnhancedUserInterfaceRestore> EnhancedUserInterfaceRestore::switchOff(int32_t pid)
{
    auto record = std::make_shared<EnhancedUserInterfaceRestore>();
    record->appElement = ax::createApplication(pid);
    const ax::AttributeResult read = ax::copyAttribute(record->appElement, ax::kAXEnhancedUserInterfaceAttribute);
    // A failed read or any value but true leaves the app untouched, and restore() then writes
    // nothing.
    if (read.ok() && read.value.asBool() == true) {
        ax::setAttribute(record->appElement, ax::kAXEnhancedUserInterfaceAttribute, platform::Value(false));
        record->wasEnabled = true;
    }
    return record;
}

void EnhancedUserInterfaceRestore::restore() const
{
    if (wasEnabled) ax::setAttribute(appElement, ax::kAXEnhancedUserInterfaceAttribute, platform::Value(true));
}

} // namespace velmor
