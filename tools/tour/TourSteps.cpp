/*
 * Collects steps in one process-wide list and hands out sorted copies, leaving the registration
 * order untouched.
 */
#include "tour/TourSteps.h"

#include <algorithm>

namespace velmor::tour {

namespace {
std::vector<TourSteps::Entry>& registry()
{
    // Built on first use, so static registrars in other files can add steps whatever order their
    // files are initialized in.
    static std::vector<TourSteps::Entry> steps;
    return steps;
}
} // namespace

void TourSteps::registerStep(int order, const QString& name, TourStep step)
{
    registry().push_back({order, name, std::move(step)});
}

std::vector<TourSteps::Entry> TourSteps::all()
{
    std::vector<Entry> steps = registry();
    // Steps equal in both order and name keep their order of registration.
    std::stable_sort(steps.begin(), steps.end(), [](const Entry& a, const Entry& b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    return steps;
}

} // namespace velmor::tour
