#pragma once
// Outside events that reach the process through a file descriptor (file-system notices). For real,
// each source watches its descriptor on a thread of its own; in virtual time nothing outside the
// scheduler may run, so sources register a poller here and the virtual-time executor calls every
// poller whenever nothing else can run at the current instant, before it moves the clock. A poller
// hands what is ready to its queue (never inline) and answers whether it did. So an event the test
// caused (a file it wrote) is delivered at the current virtual instant, deterministically.

#include <functional>

namespace velmor::dispatch::external {

using Poller = std::function<bool()>;

// Tokens are never 0.
int addPoller(Poller poller);
void removePoller(int token);
// Calls every poller (outside any scheduler lock); true when one of them posted work.
bool pollAll();

} // namespace velmor::dispatch::external
