#pragma once
// The card at the head of the tutorial bubble: where the user stands. A numbered badge, "教程步骤"
// and the lesson's name, with "上一步" from the second lesson on; once all lessons are done, a green
// completion card ("5", the completion text, no button) whatever lesson the selection holds. The
// name wraps and the card grows with it. The button never takes keyboard focus (keys belong to the
// tutorial's monitors) and calls onGoBack once per press. Rebuilt on every change of the selection.
// Main thread.

#include "tutorial/FirstLaunchStep.h"
#include "ui-kit/ViewAppearance.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace velmor {

class FirstLaunchHintSelection;
class HintText;

class FirstLaunchLearningStepsView : public QWidget {
public:
    // What the card shows for a state of the selection.
    struct Content {
        bool completion = false; // green, else the accent colour
        QString badge;
        QString caption;
        QString detail;
        bool showsBackButton = false;
        bool operator==(const Content&) const = default;
    };
    static Content content(FirstLaunchStep step, bool completedAllSteps);
    // The lesson's name ("全局 App 组合键" …), in the interface language.
    static QString stepName(FirstLaunchStep step);

    FirstLaunchLearningStepsView(FirstLaunchHintSelection& selection, std::function<void()> onGoBack,
                                 QWidget* parent = nullptr);

    const Content& shown() const { return current; }
    QPushButton* backButton() const { return back; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Badge;
    void refresh();

    QPointer<FirstLaunchHintSelection> selection;
    std::function<void()> onGoBack;
    Content current;
    Badge* badge = nullptr;
    HintText* caption = nullptr;
    HintText* detail = nullptr;
    QPushButton* back = nullptr;
    AppearanceObserver appearance;
};

} // namespace velmor
