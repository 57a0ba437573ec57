#pragma once
#include <QUuid>

#include <cstdint>
#include <map>

namespace velmor {

// The window actions' table of app-hide checks still polling: pid → the token of the poll that owns
// that app. Each poll step goes on only while its entry holds its token, so emptying the table (as a
// session's opening and closing do) stops every poll at its next step. One table per composition
// root; main thread.
std::map<int32_t, QUuid>& pendingHideCheckTokens();

} // namespace velmor
