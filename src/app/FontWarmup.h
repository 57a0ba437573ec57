#pragma once
// The fonts made ready away from main once the app has started, so that the first panel does not
// wait for them.

namespace velmor {

// Reads the font configuration and resolves the interface font with its CJK fallback on a pool
// thread. Call on main once the hot keys are taken.
void warmFontsInBackground();

} // namespace velmor
