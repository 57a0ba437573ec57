#pragma once
// Everything inside the tutorial bubble: the permission banner (only while a permission is missing),
// the learning card, the lesson area (the launcher apps as cards from the switch-app lesson on, and
// the step card: the lesson's key picture over its hint, or after the last lesson only the replay
// button) and "前往主页", the only way out, which works in every state. While Accessibility or Screen
// Recording is missing the lesson area is disabled under a lock layer that tells why the keys do
// nothing yet. The missing permissions are the content's own state: computed when it is made, again
// when it is shown and at every activation of the application (how a permission granted in System
// Settings shows); `missingPermissionsChanged` lets the controller measure again. Everything else is
// read from the selection and the held modifiers, and the content follows their changes at once.
// Every button is unfocusable, so keys reach the tutorial's monitors. Main thread.

#include "launcher/DockApp.h"
#include "platform/notifications/NotificationCenter.h"
#include "services/AppPermission.h"
#include "tutorial/FirstLaunchStep.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace velmor {

class AllAppsHotkeyStepCard;
class AppHintCard;
class FirstLaunchHintSelection;
class FirstLaunchLearningStepsView;
class FirstLaunchPermissionBanner;
class HintText;
struct KeyIllustration;
class KeyIllustrationView;
class ModifierFlagsObserver;

class FirstLaunchHintContent : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onOpenMainWindow;
        std::function<void(AppPermission)> onOpenSettings;
        std::function<void()> onGoBack;
        std::function<void()> onRestart;
    };

    FirstLaunchHintContent(std::vector<DockApp> apps, ModifierFlagsObserver& flagsObserver, FirstLaunchHintSelection& selection,
                           Actions actions, QWidget* parent = nullptr);
    ~FirstLaunchHintContent() override;

    // Accessibility and Screen Recording, in that order, as far as they are missing.
    static std::vector<AppPermission> currentlyMissingPermissions();
    const std::vector<AppPermission>& missingPermissions() const { return missing; }
    void refreshMissingPermissions();

    // The lesson's hint under its picture; empty after the last lesson.
    static QString hintText(FirstLaunchStep step);
    // The picture of a lesson other than the all-apps one, as the content reads the state now.
    KeyIllustration lessonIllustration() const;

    // Parts, for the controller's clicks and the tests.
    QWidget* lessonArea() const { return lesson; }
    // The lesson area's box in the content (its view reaches beyond it for the app cards' glow).
    QRect lessonRect() const;
    QWidget* lockOverlay() const;
    QWidget* stepCard() const { return card; }
    FirstLaunchPermissionBanner* banner() const { return permissionBanner; }
    FirstLaunchLearningStepsView* learningCard() const { return learning; }
    QAbstractButton* appCardButton(const QString& bundleID) const;
    AppHintCard* appCard(const QString& bundleID) const;
    QWidget* appRow() const { return apps; }
    QPushButton* replayButton() const { return replay; }
    QPushButton* mainWindowLink() const { return link; }
    QWidget* shownIllustration() const;
    HintText* hint() const { return hintLabel; }

signals:
    void missingPermissionsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class StepCard;
    class LockLayer;
    class AppCardButton;
    void refresh();
    void placeLock();

    std::vector<DockApp> launcherApps;
    QPointer<ModifierFlagsObserver> flagsObserver;
    QPointer<FirstLaunchHintSelection> selection;
    Actions actions;
    std::vector<AppPermission> missing;

    FirstLaunchPermissionBanner* permissionBanner = nullptr;
    FirstLaunchLearningStepsView* learning = nullptr;
    QWidget* lesson = nullptr;
    QWidget* apps = nullptr;
    std::vector<std::pair<AppCardButton*, AppHintCard*>> cards;
    QWidget* card = nullptr;
    AllAppsHotkeyStepCard* allAppsPicture = nullptr;
    KeyIllustrationView* lessonPicture = nullptr;
    HintText* hintLabel = nullptr;
    QPushButton* replay = nullptr;
    QPushButton* link = nullptr;
    LockLayer* lock = nullptr;
    notifications::Observation activeObservation;
};

} // namespace velmor
