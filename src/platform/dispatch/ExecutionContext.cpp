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

ExecutionContext::Scope::Scope(Chain replacement) : saved(std::exchange(tChain, std::move(replacement))) {}

ExecutionContext::Scope::Scope(const QueueImpl* only) : saved(std::move(tChain))
{
    tChain.assign(1, only);
}

ExecutionContext::Scope::~Scope()
{
    tChain = std::move(saved);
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
