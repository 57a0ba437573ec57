#pragma once
// The router's ignored-apps picker flag, as the settings page reaches it. Main thread.

#include "settings/IgnoredAppsPicker.h"

namespace velmor {

class AppRouter;

class RouterIgnoredAppsPicker : public IgnoredAppsPicker {
public:
    explicit RouterIgnoredAppsPicker(AppRouter& router) : router(router) {}

    bool isPresented() const override;
    void setPresented(bool presented) override;
    void observe(QObject* context, std::function<void(bool presented)> changed) override;

private:
    AppRouter& router;
};

} // namespace velmor
