#pragma once
// The first-launch tutorial's controller: one shared instance, main thread. The start-up asks it to
// show itself once; the settings row that replays the tutorial calls show() while the application
// delegate exists.
//
// FIXME: this is the controller's outline. The tutorial's panels (placed below the status item,
// hiding the main window while they show) come with the tutorial subsystem.

namespace velmor {

class FirstLaunchHintController {
public:
    static FirstLaunchHintController& shared();

    // Does nothing once anything is stored under "app.firstLaunchHintShown"; otherwise show().
    void showIfNeeded();
    // Needs a launcher app with a hot key to demonstrate; without one it only logs.
    void show();

    int showRequests() const { return requests; }

private:
    int requests = 0;
};

} // namespace velmor
