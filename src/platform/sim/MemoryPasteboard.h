#pragma once
#include "platform/system/Pasteboard.h"

#include <QStringList>

#include <mutex>

namespace velmor::sim {

class Recorder;

// The pasteboard of tests and scenario runs: text held in memory, every write logged (and recorded
// as a "pasteboard" call when a recorder is given), so nothing reaches the desktop's clipboard.
class MemoryPasteboard final : public system::Pasteboard {
public:
    explicit MemoryPasteboard(Recorder* recorder = nullptr) : recorder(recorder) {}

    void clearContents() override;
    bool setString(const QString& text) override;
    std::optional<QString> string() override;

    // Writes in order: "clear", or the text set.
    QStringList writes() const;

private:
    Recorder* recorder;
    mutable std::mutex mutex;
    std::optional<QString> text;
    QStringList log;
};

} // namespace velmor::sim
