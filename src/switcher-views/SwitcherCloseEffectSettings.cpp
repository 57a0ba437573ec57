// How the close path reads the effect's kind and direction from the settings.

#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherCloseDirection.h"
#include "switcher-views/SwitcherCloseEffectKind.h"

namespace velmor {

SwitcherCloseEffectKind closeEffectKindFromSettings()
{
    return fromRaw<SwitcherCloseEffectKind>(SwitcherSettings::closeEffect()).value_or(SwitcherCloseEffectKind::none);
}

SwitcherCloseDirection closeDirectionFromSettings()
{
    return fromRaw<SwitcherCloseDirection>(SwitcherSettings::closeDirection()).value_or(SwitcherCloseDirection::left);
}

} // namespace velmor
