#pragma once
// The steps of the screenshot tour, registered from their own files under tools/tour/steps/ with a
// static registrar, so a subsystem adds its views to the tour without editing a central list:
//
//   static const TourStepRegistrar panel(400, "switcher-panel", [](TourContext& tour) { … });
//
// Steps run in ascending order (ties by name), each on main, in virtual time, on one shared world.

#include <QString>

#include <functional>
#include <vector>

namespace velmor::tour {

class TourContext;
using TourStep = std::function<void(TourContext&)>;

class TourSteps {
public:
    struct Entry {
        int order = 0;
        QString name;
        TourStep run;
    };

    static void registerStep(int order, const QString& name, TourStep step);
    // Every registered step in the order the tour plays them.
    static std::vector<Entry> all();
};

struct TourStepRegistrar {
    TourStepRegistrar(int order, const QString& name, TourStep step)
    {
        TourSteps::registerStep(order, name, std::move(step));
    }
};

} // namespace velmor::tour
