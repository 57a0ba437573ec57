/*
 * Builds an animation group on the stack, lets the caller fill it in, then queues its completion
 * on main. A stack of pointers makes the innermost group current while its changes run; the
 * reference from current() must not be kept beyond that.
 */
#include "platform/screens/AnimationContext.h"

#include "platform/dispatch/Dispatch.h"

#include <vector>

namespace velmor::screens {

namespace {

// The groups being built, innermost last (main thread only).
std::vector<AnimationContext*>& buildingGroups()
{
    static std::vector<AnimationContext*> groups;
    return groups;
}

} // namespace

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completion)
{
    AnimationContext group;
    buildingGroups().push_back(&group);
    if (changes) changes(group);
    buildingGroups().pop_back();
    if (!completion) return;
    // With duration 0.25 and a beginTime 0.1 s ago, 0.15 s are left; a group already over
    // completes through async().
    const double left = group.begins() + group.duration - dispatch::uptime();
    if (group.duration > 0 && left > 0) dispatch::main().asyncAfter(left, std::move(completion));
    else dispatch::main().async(std::move(completion));
}

double AnimationContext::begins() const { return beginTime.value_or(dispatch::uptime()); }

const AnimationContext& AnimationContext::current()
{
    static const AnimationContext outside;
    return buildingGroups().empty() ? outside : *buildingGroups().back();
}

} // namespace velmor::screens
