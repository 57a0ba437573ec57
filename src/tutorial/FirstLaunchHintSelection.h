#pragma once
// The tutorial's state for one presentation: the launcher apps offered as cards, the app whose hot
// key is trained, the lesson, whether all lessons are done, and which taught keys light now. The
// controller writes it; the bubble's views read it and rebuild on `changed`, which follows every
// change of a published field (setting a field to the value it holds announces nothing). The bubble's
// app cards call select(). Main thread.

#include "launcher/DockApp.h"
#include "tutorial/FirstLaunchStep.h"

#include <QObject>

#include <functional>
#include <vector>

namespace velmor {

class FirstLaunchHintSelection : public QObject {
    Q_OBJECT

public:
    FirstLaunchHintSelection(std::vector<DockApp> apps, DockApp app);

    // The launcher apps that have a hot key, shown as cards (not published).
    std::vector<DockApp> apps;
    // Called by select() after the tutorial app changed, then onResetTutorial.
    std::function<void(const DockApp&)> onChange;
    std::function<void()> onResetTutorial;

    const DockApp& app() const { return tutorialApp; }
    bool isMainKeyPressed() const { return mainKeyPressed; }
    bool isAllAppsMainKeyPressed() const { return allAppsMainKeyPressed; }
    bool isMinimizeKeyPressed() const { return minimizeKeyPressed; }
    bool isCloseKeyPressed() const { return closeKeyPressed; }
    bool isEscPressed() const { return escPressed; }
    FirstLaunchStep step() const { return currentStep; }
    bool completedAllSteps() const { return completed; }

    void setApp(const DockApp& app);
    void setMainKeyPressed(bool pressed);
    void setAllAppsMainKeyPressed(bool pressed);
    void setMinimizeKeyPressed(bool pressed);
    void setCloseKeyPressed(bool pressed);
    void setEscPressed(bool pressed);
    void setStep(FirstLaunchStep step);
    void setCompletedAllSteps(bool done);

    // An app card was chosen: it becomes the tutorial app and the tutorial goes back to the
    // switch-app lesson (also after completion; the all-apps lesson is not repeated).
    void select(const DockApp& app);
    void clearKeyHighlights();
    // The next lesson; after the last one the tutorial is complete and stays on it. Key flags stay.
    void advance();
    // The previous lesson with the highlights cleared; nothing at the first lesson or once complete.
    void stepBack();

signals:
    void changed();

private:
    template <class T>
    void publish(T& field, const T& value);

    DockApp tutorialApp;
    bool mainKeyPressed = false;
    bool allAppsMainKeyPressed = false;
    bool minimizeKeyPressed = false;
    bool closeKeyPressed = false;
    bool escPressed = false;
    FirstLaunchStep currentStep = FirstLaunchStep::allAppsHotkey;
    bool completed = false;
};

} // namespace velmor
