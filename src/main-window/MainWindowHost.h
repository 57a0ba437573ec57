#pragma once
#include <vector>

namespace velmor {

class AppRouter;

// What the main view needs of the window it is the content of. The window belongs to the shell,
// which sits above this folder, so every main window registers itself here while it lives. Main
// thread.
class MainWindowHost {
public:
    MainWindowHost(const MainWindowHost&) = delete;
    MainWindowHost& operator=(const MainWindowHost&) = delete;

    // The main view's router, handed over when the view comes on screen.
    virtual void setRouter(AppRouter* router) = 0;

    // Every live main window.
    static const std::vector<MainWindowHost*>& all();

protected:
    MainWindowHost();
    virtual ~MainWindowHost();
};

} // namespace velmor
