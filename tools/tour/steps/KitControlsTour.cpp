// The interface kit's controls: the hot-key record field in each of its states (recorded from real
// key presses on the simulated keyboard), a list of app icons as it first comes on screen and once
// the icons have loaded, and the colour picker popover with a full row of favourites.

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "platform/sim/BundleWriter.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/workspace/Workspace.h"
#include "services/Localization.h"
#include "settings/SettingsColorRow.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/AppIconView.h"
#include "ui-kit/ClipboardCategoryColorPopover.h"
#include "ui-kit/ClipboardColorFavoritesStore.h"
#include "ui-kit/HotkeyRecordField.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <functional>
#include <memory>
#include <vector>

namespace velmor::tour {

namespace {

using namespace events;

// A light page with a caption beside each row, as a settings form lays them out.
class SheetPage : public QWidget {
public:
    // The fill needs both halves: autoFillBackground makes the widget paint its background, and
    // the palette's Window role gives the colour.
    SheetPage()
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
        setPalette(p);
        grid = new QGridLayout(this);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(12);
    }
    // Appends a row: rowCount() is the index just past the last one. A new grid already counts one
    // row, so the first caption lands in row 1 and row 0 stays empty. Adding the widgets makes
    // them children of the page, which deletes them, so callers pass `row` without keeping
    // ownership.
    void addRow(const QString& caption, QWidget* row)
    {
        auto* label = new QLabel(caption);
        appFont(*label, 12, QFont::Normal);
        const int r = grid->rowCount();
        grid->addWidget(label, r, 0);
        grid->addWidget(row, r, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    QGridLayout* grid = nullptr;
};

// One field brought into a state: `drive` clicks and presses as a user would; the picture is taken
// then, and the field stops before the next (only one records at a time).
QLabel* recordedState(TourContext& tour, HotkeyRecordField::Inputs inputs, const std::function<void(HotkeyRecordField&)>& drive)
{
    // Read before `inputs` is moved into the field, because the moved-from object should not be
    // relied on afterwards.
    const bool wide = inputs.fullWidth;
    // The host is local and owns the field, so both are gone on return. Only the grabbed picture
    // leaves, in a parentless label that the caller hands to addRow.
    QWidget host;
    host.setAttribute(Qt::WA_TranslucentBackground);
    auto* field = new HotkeyRecordField(std::move(inputs), &host);
    host.resize(wide ? 320 : 260, 40);
    host.show();
    drive(*field);
    // Work queued by the drive runs before the picture is taken.
    tour.environment().runUntilIdle();
    // The host has no layout, so the field is sized by hand. This comes after the drive so that it
    // measures the state being pictured.
    if (wide) field->resize(320, field->height());
    else field->adjustSize();
    const QPixmap picture = field->grab();
    host.hide();
    auto* label = new QLabel;
    label->setPixmap(picture);
    return label;
}

// Sends the chord through the simulated keyboard instead of calling the field, then runs the
// queued work so that its effects land before recordedState grabs the picture.
void press(TourContext& tour, KeyChord chord)
{
    tour.desktop().events().pressKey(chord);
    tour.environment().runUntilIdle();
}

const TourStepRegistrar recordFieldStep(620, QStringLiteral("record-field"), [](TourContext& tour) {
    tour.desktop().activateSelf();
    tour.environment().runUntilIdle();
    SheetPage page;
    const auto none = [](HotkeyRecordField&) {};
    // Each field is new and idle when driven, so a single toggle starts it recording.
    const auto start = [](HotkeyRecordField& f) { f.toggle(); };
    page.addRow(QStringLiteral("idle, no key"), recordedState(tour, {}, none));
    page.addRow(QStringLiteral("idle, ⌥⌘K"), recordedState(tour, {.displayText = QStringLiteral("⌥⌘K")}, none));
    page.addRow(QStringLiteral("recording"), recordedState(tour, {}, start));
    page.addRow(QStringLiteral("modifier only"), recordedState(tour, {.mode = KeyRecorder::Mode::modifierOnly}, start));
    page.addRow(QStringLiteral("recording, key bound"), recordedState(tour, {.displayText = QStringLiteral("⌥⌘K")}, start));
    page.addRow(QStringLiteral("too few keys"), recordedState(tour, {.displayText = QStringLiteral("⌥⌘K")}, [&](HotkeyRecordField& f) {
                    f.toggle();
                    // A bare K: the chord's modifiers are 0.
                    press(tour, {key::kK, 0});
                }));
    page.addRow(QStringLiteral("reserved key"), recordedState(tour, {.reservesSwitcherKeys = true}, [&](HotkeyRecordField& f) {
                    f.toggle();
                    // Command with W, on the one field here created with reservesSwitcherKeys set.
                    press(tour, {key::kW, kCommandFlag});
                }));
    // fullWidth also makes recordedState use the 320 wide host and field instead of fitting the
    // field to its content.
    page.addRow(QStringLiteral("full width"), recordedState(tour, {.displayText = QStringLiteral("⌃⌥Space"), .fullWidth = true}, none));
    page.addRow(QStringLiteral("full width, recording"),
                recordedState(tour, {.displayText = QStringLiteral("⌃⌥Space"), .fullWidth = true}, start));
    page.adjustSize();
    tour.saveScreenshot(page, QStringLiteral("record-field-states"));
});

const TourStepRegistrar iconListStep(630, QStringLiteral("app-icons"), [](TourContext& tour) {
    std::vector<QString> paths;
    for (const workspace::RunningApplication& app : workspace::runningApplications()) {
        const std::optional<QString> path = app.bundlePath();
        if (!path || path->isEmpty()) continue;
        // A running app whose bundle is not on disk gets one written, with empty strings for an
        // identifier or name it lacks. A bundle that exists is left alone.
        if (!QDir(*path).exists())
            sim::BundleWriter::write(*path, {app.bundleIdentifier().value_or(QString()), app.localizedName().value_or(QString())});
        paths.push_back(*path);
    }
    // Added after the loop, so the writing of absent bundles above does not reach it.
    paths.push_back(tour.desktop().resolvePath(QStringLiteral("/Applications/Removed.app"))); // gone from disk

    SheetPage page;
    // Borrowed pointers: each view belongs to its row, and addRow gives the row to the page, so
    // they stay valid while the page lives.
    std::vector<AppIconView*> icons;
    for (const QString& path : paths) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        for (double side : {16.0, 32.0, 52.0}) {
            icons.push_back(new AppIconView(path, side));
            layout->addWidget(icons.back());
        }
        page.addRow(QDir(path).dirName(), row);
    }
    page.show();
    page.adjustSize();
    // This picture has to come before runUntilIdle, which is what lets the icons load.
    tour.saveScreenshot(page, QStringLiteral("app-icons-loading")); // the placeholder symbol
    tour.environment().runUntilIdle();
    tour.saveScreenshot(page, QStringLiteral("app-icons"));
    // By now each view must hold an icon, including the three for the removed app; one without
    // fails the step.
    for (AppIconView* icon : icons)
        if (!icon->icon()) tour.fail();
});

const TourStepRegistrar colorPopoverStep(640, QStringLiteral("color-popover"), [](TourContext& tour) {
    ClipboardColorFavoritesStore& favorites = ClipboardColorFavoritesStore::shared();
    // The result of fromHex is dereferenced directly, so every string in this list has to parse as
    // a colour. Both six and eight digit forms appear.
    for (const char* text : {"#5E5CE6", "#FF375F", "#64D2FF", "#30D158", "#FFD60A", "#AC8E68", "#8E8E9380", "#1C1C1E"})
        favorites.add(*Color::fromHex(QString::fromLatin1(text)));
    // The current colour equals the third favourite added above, so the popover is pictured with a
    // colour in use that is also a favourite. The callbacks stay empty because the step only takes
    // a picture.
    ClipboardCategoryColorPopover popover({.currentColor = Color::fromHex(QStringLiteral("#64D2FF")),
                                           .defaultColor = *Color::fromHex(QStringLiteral("#007AFF")),
                                           .onApply = {},
                                           .title = L(QStringLiteral("颜色")),
                                           .dismiss = {},
                                           .presets = SettingsColorRow::presetColors()});
    popover.setAutoFillBackground(true);
    QPalette p = popover.palette();
    p.setColor(QPalette::Window, QColor(0xF6, 0xF6, 0xF6));
    popover.setPalette(p);
    popover.show();
    popover.adjustSize();
    tour.environment().runUntilIdle();
    tour.saveScreenshot(popover, QStringLiteral("color-popover"));
});

} // namespace

} // namespace velmor::tour
