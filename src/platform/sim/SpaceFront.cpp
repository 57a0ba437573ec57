/*
 * Works out, for each display's Spaces, which process and which window a user would find in front.
 * Each Space takes one walk over the world's windows, which run from front to back, so the first
 * match is the frontmost. The world is only read, and the answer is built anew on each call.
 */
#include "platform/sim/SpaceFront.h"

#include <algorithm>

namespace velmor::sim {

namespace {

bool isOrdinaryOn(const World& world, const Window& w, uint64_t space)
{
    if (w.closed || w.minimized || w.layer != 0) return false;
    const App* app = world.liveApp(w.pid);
    if (!app || app->hidden) return false;
    return std::find(w.spaces.begin(), w.spaces.end(), space) != w.spaces.end();
}

} // namespace

std::vector<SpaceFront> spaceFronts(const World& world)
{
    std::vector<SpaceFront> out;
    for (const Display& display : world.displays) {
        for (uint64_t id : display.spaces) {
            auto space = world.spaces.find(id);
            if (space == world.spaces.end()) continue;
            SpaceFront front;
            front.space = id;
            front.display = display.id;
            front.current = display.currentSpace == id;
            front.frontPid = front.current ? world.activePid : space->second.pinnedPid;
            // The pinned process may have quit since; with its pid cleared, the search below
            // settles for the first ordinary window.
            if (front.frontPid && !world.liveApp(*front.frontPid)) front.frontPid.reset();

            const Window* first = nullptr;
            const Window* ofFront = nullptr;
            for (const Window& w : world.windows) {
                if (!isOrdinaryOn(world, w, id)) continue;
                if (!first) first = &w;
                // Windows of pids 7, 9, 9 with front pid 9: first is the 7 window, but the nearer
                // 9 window wins.
                if (front.frontPid && w.pid == *front.frontPid) {
                    ofFront = &w;
                    break;
                }
            }
            if (const Window* chosen = ofFront ? ofFront : first) {
                front.wid = chosen->wid;
                front.windowPid = chosen->pid;
            }
            out.push_back(front);
        }
    }
    return out;
}

} // namespace velmor::sim
