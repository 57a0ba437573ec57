#include "platform/dispatch/ExecutionContext.h"

#include <algorithm>
#include <utility>

namespace velmor::dispatch {

namespace {
thread_local ExecutionContext::Chain tChain;
}

const ExecutionContext::Chain& ExecutionContext::chain()
{
    return tChain;
}

bool ExecutionContext::contains(const QueueImpl* queue)
{
    return std::find(tChain.begin(), tChain.end(), queue) != tChain.end();
}

const QueueImpl* ExecutionContext::innermost()
{
    return tChain.empty() ? nullptr : tChain.back();
}

ExecutionContext::Scope::Scope(Chain replacement) : saved(tChain)
{
    tChain = std::move(replacement);
}

// Every job opens one of these, so the common cases allocate nothing: a main job on main (whose
// chain is [main] already) and a worker job (whose thread's chain is empty between jobs and keeps
// its capacity).
ExecutionContext::Scope::Scope(const QueueImpl* only)
{
    if (tChain.size() == 1 && tChain.front() == only) {
        unchanged = true;
        return;
    }
    saved = tChain;
    tChain.assign(1, only);
}

ExecutionContext::Scope::~Scope()
{
    if (!unchanged)
        tChain = saved;
}

ExecutionContext::Push::Push(const QueueImpl* queue)
{
    tChain.push_back(queue);
}

ExecutionContext::Push::~Push()
{
    tChain.pop_back();
}

} // namespace velmor::dispatch
