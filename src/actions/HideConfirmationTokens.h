#pragma once
#include "actions/PostHideWorkItem.h"

#include <QUuid>

#include <cstdint>
#include <map>

namespace velmor {

// The window actions' table of app-hide confirmations still polling: pid → the token of the poll
// that owns that app. Each poll step goes on only while its entry holds its token, so a newer hide,
// an unhide or emptying the table (as a session's opening and closing do) supersedes the poll at
// its next step. One table per composition root; main thread.
std::map<int32_t, QUuid>& hideConfirmationTokens();

// Beside it: pid → the app's pending post-hide reconcile, at most one per app. Main thread.
std::map<int32_t, PostHideWorkItem>& postHideWorkItems();

} // namespace velmor
