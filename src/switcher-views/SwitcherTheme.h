#pragma once
#include "platform/screens/VisualEffectMaterial.h"

namespace velmor {

// The switcher panel's look, one preset per colour scheme.
//
// FIXME: the least form: the material that the panel's visual-effect background takes. The colours
// of text, selection and plates come with the switcher views.
struct SwitcherTheme {
    screens::VisualEffectMaterial material = screens::VisualEffectMaterial::hudWindow;

    static SwitcherTheme dark() { return {screens::VisualEffectMaterial::hudWindow}; }
    bool operator==(const SwitcherTheme&) const = default;
};

} // namespace velmor
