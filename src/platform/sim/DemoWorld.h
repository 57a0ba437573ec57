#pragma once

namespace velmor::sim {

class Desktop;

// The small world the app's default run shows: one 1440×900 display with two Spaces and a few apps
// whose windows lie on both Spaces, one minimized and one app hidden.
class DemoWorld {
public:
    static void populate(Desktop& desktop);
};

} // namespace velmor::sim
