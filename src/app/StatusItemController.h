#pragma once
#include "platform/screens/StatusItem.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

namespace velmor {

// The status-bar item: Velmor's one-colour glyph, which the status bar colours for its panel, a
// tooltip, a click that opens the main window, and a menu to open the main window, hide it, or quit
// after a confirmation (the only way the process ends on its own). Its texts follow the interface
// language, also while it is installed. One instance, owned by the application delegate for the
// whole process; the delegate sets the callbacks, installs the item and removes it (resetting
// statusItem). Main thread.
class StatusItemController {
public:
    StatusItemController();
    ~StatusItemController();

    // The installed item; none while the item is not shown.
    std::unique_ptr<screens::StatusItem> statusItem;
    std::function<void()> onClick;
    std::function<void()> onHide;

    // Shows the item; does nothing while it exists. Titles are translated at each install, and
    // again at every change of the interface language.
    void install();

    // Menu actions.
    void showMainWindowClicked();
    void hideClicked();
    void quitClicked() { confirmQuit(); }
    // Asks "退出 / 取消" with Return on Cancel; only the quit button ends the process.
    void confirmQuit();

    std::vector<screens::MenuItem> makeMenu();
    // 18 × 18 points at twice the pixels: Velmor's glyph, a template.
    static QImage makeIcon();

private:
    void relocalize();

    // Holds the subscription to the interface language from the first install on; it ends with
    // the controller.
    std::unique_ptr<QObject> languageWatch;
};

} // namespace velmor
