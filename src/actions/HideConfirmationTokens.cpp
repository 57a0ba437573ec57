/*
 * Keeps both app-hide tables in one struct shared through the current AppServices, and hands out
 * references so that callers change the maps in place.
 */
#include "actions/HideConfirmationTokens.h"

#include "services/AppServices.h"

namespace velmor {

namespace {

struct HideConfirmationTables {
    std::map<int32_t, QUuid> tokens;
    std::map<int32_t, PostHideWorkItem> postHide;
};

} // namespace

std::map<int32_t, QUuid>& hideConfirmationTokens() { return AppServices::current().shared<HideConfirmationTables>().tokens; }

std::map<int32_t, PostHideWorkItem>& postHideWorkItems()
{
    return AppServices::current().shared<HideConfirmationTables>().postHide;
}

} // namespace velmor
