#pragma once
#include "platform/system/Pasteboard.h"

#include <QStringList>

#include <mutex>

namespace velmor::sim {

class Desktop;

// The pasteboard of tests and scenario runs: text held in memory, every write logged, so nothing
// reaches the desktop's clipboard. Given a desktop, its writes are that desktop's "system" calls
// "clearContents" and "setString" (args: string): recorded, and faultable (any scripted answer
// makes the write not happen; setString then answers false).
class MemoryPasteboard final : public system::Pasteboard {
public:
    explicit MemoryPasteboard(Desktop* desktop = nullptr) : desktop(desktop) {}

    void clearContents() override;
    bool setString(const QString& text) override;
    std::optional<QString> string() override;

    // What another app leaves there (the text, or no string at all after a clear): no call of ours,
    // nothing in the writes, the change count raised.
    void place(std::optional<QString> text);

    // Writes in order: "clear", or the text set.
    QStringList writes() const;
    // Raised by every clear that happened, as the platform's change count is.
    int changeCount() const;

private:
    Desktop* desktop;
    mutable std::mutex mutex;
    std::optional<QString> text;
    QStringList log;
    int changes = 0;
};

} // namespace velmor::sim
