#pragma once
// The window numbers of a traced list, as tests compare them.
#include "platform/Value.h"

#include <cstdint>
#include <vector>

namespace velmor::test {

// The integers of a list value in order (-1 for an entry that is no integer); empty for a non-list.
inline std::vector<int64_t> numbers(const platform::Value& list)
{
    std::vector<int64_t> out;
    if (const platform::ValueArray* items = list.asArray())
        for (const platform::Value& v : *items) out.push_back(v.asInt64().value_or(-1));
    return out;
}

} // namespace velmor::test
