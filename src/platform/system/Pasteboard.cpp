#include "platform/system/Pasteboard.h"

#include "platform/ServiceSlot.h"

namespace velmor::system {

namespace {

class Unavailable final : public Pasteboard {
public:
    void clearContents() override {}
    bool setString(const QString&) override { return false; }
    std::optional<QString> string() override { return std::nullopt; }
};

using Slot = platform::ServiceSlot<Pasteboard, Unavailable>;

} // namespace

Pasteboard* installPasteboard(Pasteboard* backend) { return Slot::install(backend); }

Pasteboard& pasteboard() { return Slot::get("pasteboard"); }

} // namespace velmor::system
