#include "services/AppServices.h"

#include <atomic>
#include <cstdio>

namespace velmor {

namespace {
std::atomic<AppServices*> currentRoot{nullptr};
} // namespace

AppServices::AppServices() : previous(currentRoot.exchange(this)) {}

AppServices::~AppServices()
{
    // Reverse order of creation, so a service may use what it used while being built.
    for (auto it = creationOrder.rbegin(); it != creationOrder.rend(); ++it) {
        Entry e;
        {
            std::lock_guard lock(mutex);
            auto found = entries.find(*it);
            if (found == entries.end()) continue;
            e = found->second;
            entries.erase(found);
        }
        e.destroy(e.object);
    }
    currentRoot.store(previous);
}

AppServices& AppServices::current()
{
    AppServices* root = currentRoot.load();
    if (!root) {
        std::fprintf(stderr, "[AppServices] no composition root; creating a process-wide one\n");
        static AppServices* fallback = new AppServices();
        root = fallback;
    }
    return *root;
}

bool AppServices::exists() { return currentRoot.load() != nullptr; }

void* AppServices::lookupOrCreate(std::type_index type, const std::function<Entry()>& make)
{
    {
        std::lock_guard lock(mutex);
        if (auto it = entries.find(type); it != entries.end()) return it->second.object;
    }
    // Built outside the lock: a constructor may ask for other services, or wait for a queue whose
    // work asks for one. Services are created on main in practice; should two threads race, the
    // first to finish wins and the other copy is discarded.
    Entry e = make();
    {
        std::lock_guard lock(mutex);
        if (auto it = entries.find(type); it != entries.end()) {
            Entry winner = it->second;
            e.destroy(e.object);
            return winner.object;
        }
        entries.emplace(type, e);
        creationOrder.push_back(type);
    }
    return e.object;
}

void* AppServices::lookup(std::type_index type)
{
    std::lock_guard lock(mutex);
    auto it = entries.find(type);
    return it == entries.end() ? nullptr : it->second.object;
}

} // namespace velmor
