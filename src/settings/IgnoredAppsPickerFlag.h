#pragma once
// The picker's flag alone, for a settings card shown without the main window (tools, tests): it
// holds the value and tells the observers of each change. Main thread.

#include "settings/IgnoredAppsPicker.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace velmor {

class IgnoredAppsPickerFlag : public IgnoredAppsPicker {
public:
    bool isPresented() const override { return presented; }
    void setPresented(bool value) override;
    void observe(QObject* context, std::function<void(bool presented)> changed) override;

private:
    struct Observer {
        QPointer<QObject> context;
        std::function<void(bool)> changed;
    };
    bool presented = false;
    std::vector<Observer> observers;
};

} // namespace velmor
