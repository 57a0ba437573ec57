/*
 * Keeps the running animations on a stack: withAnimation() pushes one for the length of its
 * callback, and currentAnimation() reads the top.
 */
#include "ui-kit/ViewTransaction.h"

#include <vector>

namespace velmor {

namespace {

std::vector<ViewAnimation>& openTransactions()
{
    static std::vector<ViewAnimation> open;
    return open;
}

} // namespace

void ViewTransaction::withAnimation(const ViewAnimation& animation, const std::function<void()>& changes)
{
    openTransactions().push_back(animation);
    // Pops in a destructor, so the stack stays balanced even if changes() throws.
    struct Close {
        ~Close() { openTransactions().pop_back(); }
    } close;
    if (changes) changes();
}

std::optional<ViewAnimation> ViewTransaction::currentAnimation()
{
    if (openTransactions().empty()) return std::nullopt;
    return openTransactions().back();
}

} // namespace velmor
