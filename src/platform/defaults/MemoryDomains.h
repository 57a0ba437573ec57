#pragma once
// A fresh pair of in-memory domains, installed for the life of this object: the defaults of one test
// (a fixture member declared before the composition root) or of the scenario runner. The pair that
// was installed before comes back on destruction. Main thread.

#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryStore.h"

namespace velmor::defaults {

class MemoryDomains {
public:
    MemoryDomains();
    ~MemoryDomains();
    MemoryDomains(const MemoryDomains&) = delete;
    MemoryDomains& operator=(const MemoryDomains&) = delete;

    MemoryStore application;
    MemoryStore global;

private:
    std::pair<Store*, Store*> previous;
};

} // namespace velmor::defaults
