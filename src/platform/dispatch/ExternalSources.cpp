/*
 * Keeps a process-wide table of pollers behind one mutex. pollAll() calls them from a copy, with
 * the mutex released, so a poller may add or remove pollers; one removed during a round can still
 * be called from that copy.
 */
#include "platform/dispatch/ExternalSources.h"

#include <map>
#include <mutex>
#include <vector>

namespace velmor::dispatch::external {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<int, Poller> pollers;
    int nextToken = 1;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

int addPoller(Poller poller)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const int token = r.nextToken++;
    r.pollers.emplace(token, std::move(poller));
    return token;
}

void removePoller(int token)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.pollers.erase(token);
}

bool pollAll()
{
    std::vector<Poller> pollers;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (r.pollers.empty()) return false;
        for (const auto& [token, poller] : r.pollers) pollers.push_back(poller);
    }
    bool posted = false;
    // The call stands left of ||, so a poller runs even after an earlier one posted.
    for (const Poller& poller : pollers) posted = poller() || posted;
    return posted;
}

} // namespace velmor::dispatch::external
