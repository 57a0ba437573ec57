#pragma once
// The ignored-apps picker as the settings reach it: the flag that presents it (the main window's
// router holds it; the main window shows the picker while it is true and sets it back to false
// when the picker closes, saved or cancelled). The settings sit below the main window, which hands
// the page an implementation. Main thread.

#include <functional>

class QObject;

namespace velmor {

class IgnoredAppsPicker {
public:
    virtual ~IgnoredAppsPicker() = default;
    virtual bool isPresented() const = 0;
    virtual void setPresented(bool presented) = 0;
    // Runs `changed` with the new value after each change of the flag, while `context` lives.
    virtual void observe(QObject* context, std::function<void(bool presented)> changed) = 0;
};

} // namespace velmor
