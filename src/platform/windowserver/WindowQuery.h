#pragma once
#include "platform/windowserver/Service.h"

#include <vector>

namespace velmor::windowserver {

// Steps through the windows a query reported: advance() before the first read, false at the end.
class WindowIterator {
public:
    WindowIterator() = default;
    explicit WindowIterator(std::vector<WindowTags> entries) : entries(std::move(entries)) {}

    bool advance()
    {
        if (position + 1 > entries.size()) return false;
        ++position;
        return true;
    }
    WindowID windowID() const { return current() ? current()->wid : 0; }
    uint64_t tags() const { return current() ? current()->tags : 0; }
    size_t count() const { return entries.size(); }

private:
    const WindowTags* current() const { return position == 0 ? nullptr : &entries[position - 1]; }
    std::vector<WindowTags> entries;
    size_t position = 0; // 1-based index of the current entry, 0 before the first advance()
};

// The result of windowQuery(): copyWindows() hands out an iterator over the reported windows.
class WindowQuery {
public:
    explicit WindowQuery(std::vector<WindowTags> entries) : entries(std::move(entries)) {}
    WindowIterator copyWindows() const { return WindowIterator(entries); }

private:
    std::vector<WindowTags> entries;
};

} // namespace velmor::windowserver
