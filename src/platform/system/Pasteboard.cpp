/*
 * Routes pasteboard calls to the installed backend, or to an empty fallback when none is
 * installed.
 */
#include "platform/system/Pasteboard.h"

#include "platform/ServiceSlot.h"

namespace velmor::system {

namespace {

class NoPasteboard final : public Pasteboard {
public:
    void clearContents() override {}
    // False tells the caller the text was not kept, which agrees with string() finding none.
    bool setString(const QString&) override { return false; }
    std::optional<QString> string() override { return std::nullopt; }
};

using PasteboardSlot = platform::ServiceSlot<Pasteboard, NoPasteboard>;

} // namespace

Pasteboard* installPasteboard(Pasteboard* backend) { return PasteboardSlot::install(backend); }

Pasteboard& pasteboard() { return PasteboardSlot::get("pasteboard"); }

} // namespace velmor::system
