#pragma once
// The general pasteboard's plain text: the switcher writes a window's features there as JSON and
// the exclusion-rules pane reads them back. Main thread.

#include <QString>

#include <optional>

namespace velmor::system {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clearContents() = 0;
    // Puts the text on the pasteboard as its plain-string type; false when the pasteboard refused.
    virtual bool setString(const QString& text) = 0;
    // The plain text on the pasteboard, or none when it holds no text.
    virtual std::optional<QString> string() = 0;
};

// Installs the pasteboard the calls reach; returns the one installed before. nullptr uninstalls;
// then the pasteboard holds nothing and refuses writes.
Pasteboard* installPasteboard(Pasteboard* backend);
Pasteboard& pasteboard();

} // namespace velmor::system
