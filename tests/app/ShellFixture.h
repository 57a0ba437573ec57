#pragma once
#include "app/AppDelegate.h"
#include "platform/screens/Screens.h"
#include "platform/workspace/Workspace.h"
#include "platform/sim/WindowingBackend.h"
#include "support/SimEnvironment.h"

#include <memory>

namespace velmor::test {

// The simulated desktop with one display (1440 × 900, a 25-point menu bar) and our own process,
// ready to launch the shell.
class ShellTest : public SimTest {
protected:
    ShellTest()
    {
        sim.addDisplay({});
        sim.addSpace({});
        env.settle();
    }

    sim::WindowingBackend& windowing() { return sim.windowing(); }

    AppDelegate& launch(bool loginItem = false)
    {
        sim.setLaunchedAsLoginItem(loginItem);
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // The main window's state in the model, when it exists.
    std::optional<screens::WindowState> mainWindow()
    {
        for (const screens::WindowState& w : windowing().windows())
            if (w.role == QStringLiteral("mainWindow")) return w;
        return std::nullopt;
    }
    bool mainWindowVisible()
    {
        auto w = mainWindow();
        return w && w->isVisible;
    }
    workspace::ActivationPolicy policy() { return workspace::own::activationPolicy(); }

    std::unique_ptr<AppDelegate> delegate;
};

} // namespace velmor::test
