#pragma once
// The fonts made ready away from main once the app has started, so that the first panel does not
// wait for them.

#include "services/AppLanguage.h"

#include <QString>

namespace velmor {

// The text whose layout readies the interface font: Latin always, and Han and Hangul where the
// interface itself is written in a CJK language. Laying out CJK text maps the CJK fallback face,
// several megabytes that stay resident, so an interface in another language leaves it to the
// first CJK text that is really drawn (a window's title, say).
QString fontWarmupText(AppLanguage language);

// Reads the font configuration and resolves the interface font (with its CJK fallback where the
// interface language needs it) on a pool thread. Call on main as early as the composition root,
// the defaults and the system service (the preferred languages) exist.
void warmFontsInBackground();

} // namespace velmor
