#pragma once
// Opens a link through the desktop's handler, xdg-open, and tells whether a handler took it.
// xdg-open is run without a shell, the link as its one argument. It ends with 0 once a handler
// took the link and with another status when there is none for its scheme (3) or the handler
// failed (4); a handler it runs in its own foreground (a browser started by its generic fallback)
// has taken the link when xdg-open still runs kHandlerGrace later. Starting is not opening: the
// desktop's own URL call answers true as soon as xdg-open starts, which is why this one waits.
//
// The answer comes once, on main. xdg-open runs in a process group of its own and is never killed:
// it is reaped when it ends, and outlives us when we end first. Main thread.

#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace velmor::workspace {

class DesktopUrlOpener {
public:
    static constexpr dispatch::Seconds kHandlerGrace = 3.0;

    // `program` is looked up in PATH.
    explicit DesktopUrlOpener(QString program = QStringLiteral("xdg-open"));
    ~DesktopUrlOpener();
    DesktopUrlOpener(const DesktopUrlOpener&) = delete;
    DesktopUrlOpener& operator=(const DesktopUrlOpener&) = delete;

    void open(const QString& url, std::function<void(bool opened)> completion);

private:
    struct Run;
    void ended(int pid);

    QString program;
    std::map<int, std::unique_ptr<Run>> running; // by pid
    std::shared_ptr<DesktopUrlOpener*> self;     // delayed steps reach the opener through it
};

} // namespace velmor::workspace
