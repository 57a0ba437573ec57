#pragma once
// The key pictures of the switch-app, minimize and close lessons: which caps, in which order, lit by
// what. The hot key's modifiers show as caps in the order control, option, shift, command, lit while
// the user holds them; the app's key by its key name (not the stored display text), lit while the
// hot key is down; "esc" while the switcher was just cancelled with Esc. Pure, main thread (texts go
// through the interface language).

#include "launcher/DockApp.h"
#include "platform/events/ModifierFlags.h"
#include "tutorial/KeyIllustration.h"

#include <QString>

#include <vector>

namespace velmor {

struct ModifierItem {
    QString symbol;
    QString name;
    events::ModifierFlags flag = 0;
    bool operator==(const ModifierItem&) const = default;
};

// One modifier's cap, as the desktop names the key (shownModifierKey).
ModifierItem modifierItem(events::ModifierFlags flag);
// The modifiers of `flags`, in the order control, option, shift, command; other bits are ignored.
std::vector<ModifierItem> modifierItems(events::ModifierFlags flags);

// What the lesson pictures read of the tutorial's state.
struct LessonKeys {
    DockApp app;                    // its key code and modifiers are the hot key taught
    events::ModifierFlags held = 0; // the modifiers held now
    bool isMainKeyPressed = false;
    bool isEscPressed = false;
};

// "第一步": hold the modifiers + press the app's key; "第二步": release or press esc.
KeyIllustration switchAppKeys(const LessonKeys& keys);
// "第一步" as above; "第二步": the action key captioned `title` (with "或" esc when
// `offersEscAlternative`); "第三步" (when `showsThirdStep`): esc. An empty `keyText` is an empty cap.
KeyIllustration actionKeySteps(const LessonKeys& keys, const QString& keyText, const QString& title, bool isKeyPressed,
                               bool showsThirdStep, bool offersEscAlternative);

} // namespace velmor
