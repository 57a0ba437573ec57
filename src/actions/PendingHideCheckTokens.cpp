/*
 * Hands out the check-token map shared through the current AppServices by reference, so callers
 * edit it in place.
 */
#include "actions/PendingHideCheckTokens.h"

#include "services/AppServices.h"

namespace velmor {

namespace {

struct HideCheckTable {
    std::map<int32_t, QUuid> tokens;
};

} // namespace

std::map<int32_t, QUuid>& pendingHideCheckTokens() { return AppServices::current().shared<HideCheckTable>().tokens; }

} // namespace velmor
