/*
 * Holds the list of live main windows: construction appends the object and destruction takes it
 * out, so the list keeps the order of construction.
 */
#include "main-window/MainWindowHost.h"

#include <algorithm>

namespace velmor {

namespace {
std::vector<MainWindowHost*>& registry()
{
    static std::vector<MainWindowHost*> windows;
    return windows;
}
} // namespace

MainWindowHost::MainWindowHost() { registry().push_back(this); }

MainWindowHost::~MainWindowHost()
{
    auto& all = registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<MainWindowHost*>& MainWindowHost::all() { return registry(); }

} // namespace velmor
