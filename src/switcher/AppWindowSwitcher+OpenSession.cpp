// The switcher's side of the open session: the one instance, made with the switcher before the parts
// that read it and gone after them.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/OpenSession.h"

namespace velmor {

std::shared_ptr<OpenSession> AppWindowSwitcher::makeOpenSessionPart() { return std::make_shared<OpenSession>(); }

} // namespace velmor
