#pragma once

namespace velmor {

// How one request to hide an app ended: the app is hidden; it is not (refused, or still shown when
// the confirmation gave up); or a newer hide, an unhide of the app or a session's opening or
// closing took the confirmation over before it knew.
enum class HideOutcome { hidden, failed, superseded };

} // namespace velmor
