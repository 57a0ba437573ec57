#pragma once
// The switcher entry points the launcher called while it lives, each as one short text
// ("pressed com.apple.mail 18 0x100000", "allApps 48 0x100000", "keyUp 48"), and the window
// monitor's start with the apps it watches ("monitor [com.a,com.b]"), so a test compares
// sequences with ElementsAre. Main thread.

#include <QString>

#include <vector>

namespace velmor::test {

class SwitcherEntryLog {
public:
    SwitcherEntryLog();
    ~SwitcherEntryLog();
    SwitcherEntryLog(const SwitcherEntryLog&) = delete;
    SwitcherEntryLog& operator=(const SwitcherEntryLog&) = delete;

    std::vector<QString> entries;
    void clear() { entries.clear(); }

private:
    int token = 0;
};

} // namespace velmor::test
