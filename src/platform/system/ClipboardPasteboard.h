#pragma once
#include "platform/system/Pasteboard.h"

namespace velmor::system {

// The real pasteboard: the desktop's clipboard through Qt. Needs a QGuiApplication; main thread.
class ClipboardPasteboard final : public Pasteboard {
public:
    void clearContents() override;
    bool setString(const QString& text) override;
    std::optional<QString> string() override;
};

} // namespace velmor::system
