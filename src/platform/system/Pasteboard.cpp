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

platform::ServiceSlot<Pasteboard>& slot()
{
    static platform::ServiceSlot<Pasteboard> s;
    return s;
}

} // namespace

Pasteboard* installPasteboard(Pasteboard* backend) { return slot().install(backend); }

Pasteboard& pasteboard()
{
    static Unavailable fallback;
    return slot().get(fallback, "pasteboard");
}

} // namespace velmor::system
