#pragma once
// The picture of the all-apps lesson: "第一步" hold the all-apps modifier + press Tab, "第二步" keep
// pressing Tab, "第三步" release or press esc. The modifier shown is read from the settings at every
// rebuild (option before control before command: what the settings offer); the key is always "Tab",
// the only all-apps key the settings write. Rebuilt whenever the held modifiers or the selection
// change; it only reads them. Main thread.

#include "platform/events/ModifierFlags.h"
#include "tutorial/KeyIllustrationView.h"
#include "tutorial/StepKeyIllustrations.h"

#include <QPointer>

namespace velmor {

class FirstLaunchHintSelection;
class ModifierFlagsObserver;

class AllAppsHotkeyStepCard : public KeyIllustrationView {
public:
    AllAppsHotkeyStepCard(ModifierFlagsObserver& flagsObserver, FirstLaunchHintSelection& selection,
                          QWidget* parent = nullptr);

    // The modifier the card shows for the stored all-apps modifiers.
    static ModifierItem shownModifier(events::ModifierFlags stored);
    static KeyIllustration illustrationFor(events::ModifierFlags stored, events::ModifierFlags held,
                                           bool isAllAppsMainKeyPressed, bool isEscPressed);

    void refresh();

private:
    QPointer<ModifierFlagsObserver> flagsObserver;
    QPointer<FirstLaunchHintSelection> selection;
};

// The "+" between a modifier and the key pressed with it, and the "或" between two alternative keys:
// level with the caps beneath their captions. Children of `parent`.
QWidget* plusSeparator(QWidget* parent);
QWidget* orSeparator(QWidget* parent);

} // namespace velmor
