// The window exclusion rule editor: a stored rule opened for editing (width 800, no height: the
// placeholder shows), and after a save with a size that is no integer (the hint under the fields).

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "settings/WindowExclusionRuleEditor.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QLineEdit>

namespace velmor::tour {

namespace {

const TourStepRegistrar settingsExclusionStep(710, QStringLiteral("settings-exclusion"), [](TourContext& tour) {
    WindowExclusionRule rule;
    rule.id = QUuid::createUuid();
    rule.bundleID = QStringLiteral("com.apple.Safari");
    rule.appName = QStringLiteral("Safari");
    rule.titleText = QStringLiteral("Untitled");
    rule.width = 800;
    WindowExclusionRuleEditor editor(rule, {});
    editor.dismiss = [] {}; // stays up for the second picture
    editor.setAttribute(Qt::WA_DontShowOnScreen);
    editor.setAutoFillBackground(true);
    editor.show();
    editor.adjustSize();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(editor, QStringLiteral("settings-exclusion-editor"));

    editor.field(QStringLiteral("heightText"))->setText(QStringLiteral("600pt"));
    editor.save();
    editor.adjustSize();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(editor, QStringLiteral("settings-exclusion-editor-hint"));
    defaults::remove(QStringLiteral("switcher.windowExclusion.rules")); // the save was for the picture only
});

} // namespace

} // namespace velmor::tour
