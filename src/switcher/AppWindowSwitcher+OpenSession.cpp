// The switcher's side of the open session: the one instance, made with the switcher before the parts
// that read it and gone after them.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "switcher/OpenSession.h"

namespace velmor {

void AppWindowSwitcher::Parts::makeOpenSession() { openSessionPart = std::make_shared<OpenSession>(); }

OpenSession& AppWindowSwitcher::session() { return *parts->openSessionPart; }
const OpenSession& AppWindowSwitcher::session() const { return *parts->openSessionPart; }

} // namespace velmor
