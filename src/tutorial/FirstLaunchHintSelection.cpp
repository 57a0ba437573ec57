/*
 * Holds the tutorial's state and signals real changes. The setters share one helper that compares,
 * stores and emits, and the compound moves (choosing an app, next, back) are chains of those
 * setters, so one move can emit several times and a listener sees the states in between.
 */
#include "tutorial/FirstLaunchHintSelection.h"

namespace velmor {

FirstLaunchHintSelection::FirstLaunchHintSelection(std::vector<DockApp> apps, DockApp app)
    : apps(std::move(apps)), tutorialApp(std::move(app))
{
}

template <class T>
void FirstLaunchHintSelection::publish(T& field, const T& value)
{
    if (field == value) return;
    // Stored before the signal, so a directly connected slot that reads the getters already gets
    // the new value.
    field = value;
    emit changed();
}

void FirstLaunchHintSelection::setApp(const DockApp& app) { publish(tutorialApp, app); }
void FirstLaunchHintSelection::setMainKeyPressed(bool pressed) { publish(mainKeyPressed, pressed); }
void FirstLaunchHintSelection::setAllAppsMainKeyPressed(bool pressed) { publish(allAppsMainKeyPressed, pressed); }
void FirstLaunchHintSelection::setMinimizeKeyPressed(bool pressed) { publish(minimizeKeyPressed, pressed); }
void FirstLaunchHintSelection::setCloseKeyPressed(bool pressed) { publish(closeKeyPressed, pressed); }
void FirstLaunchHintSelection::setEscPressed(bool pressed) { publish(escPressed, pressed); }
void FirstLaunchHintSelection::setStep(FirstLaunchStep step) { publish(currentStep, step); }
void FirstLaunchHintSelection::setCompletedAllSteps(bool done) { publish(completed, done); }

void FirstLaunchHintSelection::select(const DockApp& app)
{
    setApp(app);
    setCompletedAllSteps(false);
    setStep(FirstLaunchStep::switchApp);
    clearKeyHighlights();
    // The handlers may replace the selection's owner state; copy the app they are told of.
    const DockApp chosen = app;
    // Choosing the app already trained, in an unfinished switch-app lesson with no key lit, emits
    // nothing, yet both callbacks still run.
    if (onChange) onChange(chosen);
    if (onResetTutorial) onResetTutorial();
}

void FirstLaunchHintSelection::clearKeyHighlights()
{
    setMainKeyPressed(false);
    setAllAppsMainKeyPressed(false);
    setMinimizeKeyPressed(false);
    setCloseKeyPressed(false);
    setEscPressed(false);
}

void FirstLaunchHintSelection::advance()
{
    if (currentStep == kAllFirstLaunchSteps.back()) {
        setCompletedAllSteps(true);
        return;
    }
    // The last lesson has returned above, so the next raw value must name a lesson. This needs raw
    // values without gaps, in the order of kAllFirstLaunchSteps.
    setStep(*firstLaunchStepFromRaw(rawValue(currentStep) + 1));
}

void FirstLaunchHintSelection::stepBack()
{
    if (completed || currentStep == kAllFirstLaunchSteps.front()) return;
    setStep(*firstLaunchStepFromRaw(rawValue(currentStep) - 1));
    clearKeyHighlights();
}

} // namespace velmor
