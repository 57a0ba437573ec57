// The window exclusion rule editor: a stored rule opened for editing (width 800, no height: the
// placeholder shows), and after a save with a size that is no integer (the hint under the fields);
// the captured-drafts sheet with three drafts, and empty.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "services/SwitcherSettings.h"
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

    std::vector<WindowExclusionDraft> drafts;
    const auto add = [&drafts](const char* app, const char* title, std::optional<int64_t> w, std::optional<int64_t> h,
                               std::optional<int64_t> layer, uint32_t wid) {
        WindowExclusionDraft d;
        d.id = QUuid::createUuid();
        d.appName = QString::fromUtf8(app);
        d.bundleID = QStringLiteral("com.example.") + QString::fromUtf8(app).toLower();
        d.title = QString::fromUtf8(title);
        d.width = w;
        d.height = h;
        d.windowLayer = layer;
        d.windowID = wid;
        drafts.push_back(d);
    };
    add("Safari", "Untitled", 900, 600, 0, 312);
    add("Mail", "", std::nullopt, std::nullopt, 3, 415);
    add("Notes", "Quick Note — 速记", 320, 240, 0, 518);
    SwitcherSettings::saveExclusionDrafts(drafts);
    WindowExclusionDraftsSheet sheet({});
    sheet.dismiss = [] {};
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.setAutoFillBackground(true);
    sheet.show();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(sheet, QStringLiteral("settings-exclusion-drafts"));
    sheet.clearAll();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(sheet, QStringLiteral("settings-exclusion-drafts-empty"));
    defaults::remove(QStringLiteral("switcher.windowExclusion.drafts"));
});

} // namespace

} // namespace velmor::tour
