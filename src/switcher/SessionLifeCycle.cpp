/*
 * Puts the life cycle behind a shared slot that the destructor nulls, so late callbacks find
 * nothing.
 */
#include "switcher/SessionLifeCycle.h"

#include "switcher/SessionLifeCycleHost.h"

namespace velmor {

SessionLifeCycle::SessionLifeCycle(SessionLifeCycleHost& lifeCycleHost)
    : host(lifeCycleHost), self(std::make_shared<SessionLifeCycle*>(this))
{
}

SessionLifeCycle::~SessionLifeCycle() { *self = nullptr; }

} // namespace velmor
