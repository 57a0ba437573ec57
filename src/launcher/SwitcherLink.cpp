/*
 * Keeps the process's one link in a local static, empty when first used and replaced as a whole by
 * each installation.
 */
#include "launcher/SwitcherLink.h"

namespace velmor {

namespace {
SwitcherLink& installed()
{
    static SwitcherLink link;
    return link;
}
} // namespace

void installSwitcherLink(SwitcherLink link) { installed() = std::move(link); }

const SwitcherLink& switcherLink() { return installed(); }

} // namespace velmor
