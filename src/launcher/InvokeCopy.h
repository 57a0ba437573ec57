#pragma once
// Calls a copy of a callback held by an object that the callback may destroy (an owner ending a
// recording from inside its result handler), so the callable outlives its own call.

#include <utility>

namespace velmor {

template <class Callback, class... Args>
void invokeCopy(const Callback& callback, Args&&... args)
{
    if (!callback) return;
    const Callback copy = callback;
    copy(std::forward<Args>(args)...);
}

} // namespace velmor
