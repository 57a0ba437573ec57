/*
 * Lays out, paints and runs a form of fixed size without child widgets, apart from the hot key
 * field. The frame functions compute where each part lies, and both paintEvent and click use them,
 * so what is drawn and what reacts stay in step. The route fills the members first; later the
 * picker and the record field change them, and syncField passes the hot key state back to the
 * field. Saving changes a copy of the store's list, assigns it, saves, registers the hot keys and
 * then dismisses.
 */
#include "main-window/AddAppDialog.h"

#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "launcher/KeyDisplay.h"
#include "main-window/AppRouter.h"
#include "main-window/DialogControls.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/SystemFont.h"
#include "services/AppLog.h"
#include "services/Localization.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/HotkeyRecordField.h"
#include "ui-kit/InputFieldBackground.h"
#include "ui-kit/LayoutDirection.h"
#include "ui-kit/ViewAppearance.h"

#include <QPointer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

namespace {

// The vertical layout adds up from the top: the header is 48 high, the form starts at 69, and the
// app row runs from 91 to 143. The frame functions build on these values, so changing one moves
// everything below it.
constexpr double kAddHeaderHeight = 14 + 20 + 14;
constexpr double kFormTop = kAddHeaderHeight + 1 + 20;
constexpr double kLabelHeight = 14;
constexpr double kAppRowTop = kFormTop + kLabelHeight + 8;
constexpr double kAppRowHeight = 10 + 32 + 10;
constexpr double kDuplicateLineHeight = 13;
constexpr double kFooterHeight = 12 + 24 + 12;
constexpr double kChooseButtonWidth = 96;

// For the log only: an empty text, meaning no hot key, is written as "无".
QString hotkeyLogText(const QString& display) { return display.isEmpty() ? QStringLiteral("无") : display; }

} // namespace

// The order matters: the route fills the members that syncField reads, and the field must exist
// and have its inputs before recordFieldFrame asks for its size hint. The field is a child widget,
// so Qt deletes it with the dialog.
AddAppDialog::AddAppDialog(AddAppRoute route, DockAppStore& store, AppRouter& router, std::function<void()> dismiss,
                           QWidget* parent)
    : QWidget(parent), openedFor(std::move(route)), appStore(store), appRouter(router), onDismiss(std::move(dismiss)),
      appIcon(*this)
{
    resize(kSize.toSize());
    fillFromRoute();
    field = new HotkeyRecordField({}, this);
    syncField();
    field->setGeometry(recordFieldFrame().toRect());
    // Only a preset (an app already chosen) goes straight on to its hot key.
    if (openedFor.kind == AddAppRoute::Kind::preset) field->toggle();
}

AddAppDialog::~AddAppDialog() = default;

// A preset brings an app but no hot key; an edit brings both. A manual opening leaves everything
// empty, so canSave() is false until an app is picked.
void AddAppDialog::fillFromRoute()
{
    switch (openedFor.kind) {
    case AddAppRoute::Kind::preset:
        name = openedFor.name;
        bundle = openedFor.bundleIdentifier;
        path = openedFor.path;
        break;
    case AddAppRoute::Kind::edit:
        name = openedFor.app.name;
        bundle = openedFor.app.bundleID;
        path = openedFor.app.path;
        keyCode = openedFor.app.keyCode;
        modifiers = openedFor.app.modifiers;
        display = openedFor.app.keyDisplay;
        break;
    case AddAppRoute::Kind::manual: break;
    }
}

// Hands the field a complete set of inputs, so it has to run after every change of the display
// text or the bundle identifier: the owner tag is built from the latter ("app." followed by it).
// The callbacks hold a QPointer and do nothing once the dialog is gone.
void AddAppDialog::syncField()
{
    QPointer<AddAppDialog> self(this);
    field->setInputs({.displayText = display,
                      .mode = KeyRecorder::Mode::standard,
                      .ignoreOwner = QStringLiteral("app.") + bundle,
                      .reservesSwitcherKeys = false,
                      .recordsEscape = false,
                      .fullWidth = true,
                      .autoStartRecording = openedFor.kind == AddAppRoute::Kind::preset,
                      .onRecorded = [self](events::KeyCode code, events::ModifierFlags flags) {
                          if (self) self->hotkeyRecorded(code, flags);
                      },
                      .onCleared = [self] {
                          if (self) self->hotkeyCleared();
                      }});
}

bool AddAppDialog::isDuplicate() const
{
    if (bundle.isEmpty()) return false;
    // Must come before the store lookup: the store contains the edited app, so an unchanged choice
    // would otherwise count as a duplicate and block Save. Changing the entry to another app that
    // is already in the store is still a duplicate.
    if (openedFor.kind == AddAppRoute::Kind::edit && bundle == openedFor.app.bundleID) return false;
    return appStore.contains(bundle);
}

// A hot key is not required: an app can be saved without one.
bool AddAppDialog::canSave() const { return !bundle.isEmpty() && !path.isEmpty() && !isDuplicate(); }

bool AddAppDialog::keyboardShortcutsActive() const { return !appRouter.appPickerPresented(); }

// The handler is set before the picker is presented, so a pick always finds it. It stays in the
// router afterwards and can outlive the dialog, hence the QPointer.
void AddAppDialog::chooseApp()
{
    QPointer<AddAppDialog> self(this);
    appRouter.onAppPicked = [self](const QString& pickedPath, const QString& pickedName, const QString& pickedBundle) {
        if (!self) return;
        self->path = pickedPath;
        self->name = pickedName;
        self->bundle = pickedBundle;
        self->syncField();
        // The new pick may bring or remove the duplicate line, which moves the field.
        self->field->setGeometry(self->recordFieldFrame().toRect());
        self->update();
    };
    appRouter.setAppPickerPresented(true);
}

// The text is built from the symbols, not from the shown names, so what is stored does not depend
// on the platform or language. The flags are kept whole, though the text shows only the four known
// modifiers.
void AddAppDialog::hotkeyRecorded(uint16_t code, uint64_t flags)
{
    keyCode = code;
    modifiers = flags;
    display = modifierSymbols(flags) + keyDisplayName(code);
    syncField();
    update();
}

// Code 0 is also the key A, so the code alone does not tell that the hot key was cleared; the
// modifiers and the text must be reset with it.
void AddAppDialog::hotkeyCleared()
{
    keyCode = 0;
    modifiers = 0;
    display.clear();
    syncField();
    update();
}

void AddAppDialog::saveApp()
{
    // Set before either path runs, because both end in the dismissal callback, and didSave() must
    // already answer by then. canSave() is not checked here; the caller does that, as click does.
    saved = true;
    if (openedFor.kind == AddAppRoute::Kind::edit) editApp();
    else addApp();
}

void AddAppDialog::addApp()
{
    // The store may have gained this app since the dialog drew: then nothing is added.
    if (!appStore.contains(bundle)) {
        DockApp app{name, bundle, path, keyCode, modifiers, display, DockApp::Source::manual, dispatch::now(), false};
        // The list is changed as a copy and assigned whole. Registration comes after the
        // assignment because it reads the store's list, which must already hold the new app.
        std::vector<DockApp> next = appStore.apps;
        next.push_back(std::move(app));
        appStore.assignApps(std::move(next));
        appStore.save();
        DockLaunchHotkeyManager::shared().registerAll(appStore.apps);
        appLog(QStringLiteral("新增应用：%1（%2）快捷键：%3").arg(name, bundle, hotkeyLogText(display)));
    }
    dismissNow();
}

void AddAppDialog::editApp()
{
    // The entry is looked up by the identifier the dialog was opened with, since `bundle` may by
    // now name another app.
    const QString editedID = openedFor.app.bundleID;
    std::vector<DockApp> next = appStore.apps;
    const auto found = std::find_if(next.begin(), next.end(), [&](const DockApp& a) { return a.bundleID == editedID; });
    // The entry may have left the store while the dialog was open; then nothing is written and the
    // dialog just closes.
    if (found == next.end()) return dismissNow();
    const bool wasAuto = found->source == DockApp::Source::auto_;
    DockApp::Source source = found->source;
    double dateAdded = found->dateAdded;
    bool autoOwned = false;
    // An edited auto entry becomes a manual one dated now. It is marked autoOwned only if the app
    // stayed the same: a new hot key for the same app gives true, a switch to another app gives
    // false.
    if (wasAuto) {
        source = DockApp::Source::manual;
        dateAdded = dispatch::now();
        autoOwned = bundle == editedID;
    }
    *found = DockApp{name, bundle, path, keyCode, modifiers, display, source, dateAdded, autoOwned};
    appStore.assignApps(DockAppStore::sortApps(next, {}));
    appStore.save();
    DockLaunchHotkeyManager::shared().registerAll(appStore.apps);
    // A hand-edited auto entry would be overwritten by the next Dock sync: auto-listen goes off.
    if (wasAuto) DockAutoListenManager::shared().setEnabled(false);
    appLog(QStringLiteral("修改应用：%1（%2）快捷键：%3%4")
               .arg(name, bundle, hotkeyLogText(display), wasAuto ? QStringLiteral("，自动监听已自动关闭") : QString()));
    dismissNow();
}

void AddAppDialog::cancel() { dismissNow(); }

void AddAppDialog::dismissNow()
{
    // Works on a copy because the callback may destroy the dialog, and onDismiss with it, while it
    // is still running. For the same reason nothing may touch a member after this call, here or in
    // the callers.
    const std::function<void()> dismiss = onDismiss;
    if (dismiss) dismiss();
}

QRectF AddAppDialog::appRowFrame() const { return {20, kAppRowTop, kSize.width() - 40, kAppRowHeight}; }

// Computed left to right, then placed in the layout direction. With a width of 96 the button's
// left edge is 460 - 10 - 96 = 354, and its 24 points of height are centred in the row.
QRectF AddAppDialog::chooseButtonFrame() const
{
    const QRectF row = appRowFrame();
    const double width = dialogButtonWidth(L(QStringLiteral("选择应用...")), kChooseButtonWidth);
    return inDirection({row.right() - 10 - width, row.center().y() - 12, width, 24}, kSize.width(), layoutDirection());
}

// The row ends at 143, so the label starts at 155 and the field at 177; the duplicate line pushes
// both down by 8 + 13 = 21, the field to 198. The height 28 stands in while the field does not
// exist yet.
QRectF AddAppDialog::recordFieldFrame() const
{
    const double labelTop = appRowFrame().bottom() + (isDuplicate() ? 8 + kDuplicateLineHeight : 0) + 8 + 4;
    const double height = field ? field->sizeHint().height() : 28;
    return {20, labelTop + kLabelHeight + 8, kSize.width() - 40, height};
}

QRectF AddAppDialog::saveButtonFrame() const { return footerButtonFrame(kSize, 0, layoutDirection()); }

QRectF AddAppDialog::cancelButtonFrame() const { return footerButtonFrame(kSize, 1, layoutDirection()); }

// Frames are tested in turn and the first hit ends the call. Cancel and Save may destroy the
// dialog through the dismissal, so no code may run after them.
void AddAppDialog::click(QPointF point)
{
    if (cancelButtonFrame().contains(point)) return cancel();
    if (saveButtonFrame().contains(point)) {
        if (canSave()) saveApp(); // else the button is disabled
        return;
    }
    if (chooseButtonFrame().contains(point)) return chooseApp();
    // The field moves down while the duplicate line shows.
    field->setGeometry(recordFieldFrame().toRect());
    if (recordFieldFrame().contains(point)) {
        clickChild(*field, point);
    }
}

void AddAppDialog::paintEvent(QPaintEvent*)
{
    // Placed again on every paint, since a change in the store can turn the duplicate line on or
    // off without any action in the dialog.
    field->setGeometry(recordFieldFrame().toRect());
    QPainter p(this);
    prepareDialogPainter(p);
    // Right to left, texts start at the right (Qt::AlignLeading) and the row's parts are mirrored.
    p.setLayoutDirection(layoutDirection());
    const screens::Appearance appearance = effectiveAppearance(*this);
    const QColor primary = DynamicColor::label().resolved(appearance);
    const QColor secondary = DynamicColor::secondaryLabel().resolved(appearance);
    const double width = kSize.width();

    const QString title = openedFor.kind == AddAppRoute::Kind::edit ? QStringLiteral("修改应用") : QStringLiteral("新增应用");
    paintDialogHeader(p, L(title), 14, width, kAddHeaderHeight, appearance);

    p.setPen(primary);
    p.setFont(screens::systemFont(11, QFont::Medium));
    p.drawText(QRectF(20, kFormTop, width - 40, kLabelHeight), Qt::AlignLeading | Qt::AlignVCenter, L(QStringLiteral("应用")));

    const QRectF row = appRowFrame();
    QPainterPath rowPath;
    rowPath.addRoundedRect(row, 8, 8);
    p.fillPath(rowPath, inputFieldBackground(appearance));
    // The row's parts are laid out left to right, then placed in the dialog's direction.
    double textLeft = row.left() + 10;
    // The space for the icon is reserved as soon as there is a path, even if no image is
    // available, so the text moves from 30 to 72 either way. The image is 26 wide in a slot of 32,
    // hence the offset of 3.
    if (!path.isEmpty()) {
        if (const QImage* image = appIcon.icon(path))
            p.drawImage(inDirection(QRectF(textLeft + 3, row.center().y() - 13, 26, 26), width, layoutDirection()), *image);
        textLeft += 32 + 10;
    }
    // The button's frame is already in the dialog's direction; applying inDirection again mirrors
    // it back, because the text width is worked out left to right. From right to left a button at
    // 30 with width 96 comes back as 354, leaving 354 - 10 - 72 = 272 for the text beside an icon.
    const double chooseLeft = inDirection(chooseButtonFrame(), width, layoutDirection()).left();
    const QRectF texts = inDirection(QRectF(textLeft, row.top() + 10, chooseLeft - 10 - textLeft, 32), width, layoutDirection());
    p.setFont(screens::systemFont(11, QFont::Normal));
    p.setPen(name.isEmpty() ? secondary : primary);
    const QString shownName = name.isEmpty() ? L(QStringLiteral("未选择")) : name;
    // Without an identifier the name is centred alone in the row; otherwise name and identifier
    // share the 32 points as two lines.
    if (bundle.isEmpty()) {
        p.drawText(texts, Qt::AlignLeading | Qt::AlignVCenter, shownName);
    } else {
        p.drawText(QRectF(texts.left(), texts.top() + 2, texts.width(), 14), Qt::AlignLeading | Qt::AlignVCenter, shownName);
        p.setPen(secondary);
        p.setFont(screens::systemFont(8, QFont::Normal));
        p.drawText(QRectF(texts.left(), texts.top() + 18, texts.width(), 11), Qt::AlignLeading | Qt::AlignVCenter, bundle);
    }

    // The gap of 8 and the line height used here must match what recordFieldFrame adds, or the
    // line would overlap the label below.
    if (isDuplicate()) {
        p.setPen(QColor(255, 149, 0));
        p.setFont(screens::systemFont(10, QFont::Normal));
        p.drawText(QRectF(20, row.bottom() + 8, width - 40, kDuplicateLineHeight), Qt::AlignLeading | Qt::AlignVCenter,
                   L(QStringLiteral("该应用已添加，请勿重复选择")));
    }
    const QRectF fieldFrame = recordFieldFrame();
    p.setPen(primary);
    p.setFont(screens::systemFont(11, QFont::Medium));
    // Measured upwards from the field's frame, so the label follows the field when the duplicate
    // line moves it.
    p.drawText(QRectF(20, fieldFrame.top() - 8 - kLabelHeight, width - 40, kLabelHeight), Qt::AlignLeading | Qt::AlignVCenter,
               L(QStringLiteral("快捷键")));
    p.setPen(secondary);
    p.setFont(screens::systemFont(9, QFont::Normal));
    p.drawText(QRectF(20, fieldFrame.bottom() + 8, width - 40, 12), Qt::AlignLeading | Qt::AlignVCenter,
               L(QStringLiteral("设置后，按下该快捷键即可启动或切换到该应用")));

    const double footerTop = kSize.height() - kFooterHeight - 1;
    p.fillRect(QRectF(0, footerTop, width, 1), withOpacity(primary, 0.1));
    p.setFont(screens::systemFont(13, QFont::Normal));
    // Uses the same frames that click tests. Only Save is the default button, and it is drawn as
    // disabled under the condition by which click ignores it.
    for (const auto& [frame, text, isDefault, enabled] :
         {std::tuple{chooseButtonFrame(), L(QStringLiteral("选择应用...")), false, true},
          std::tuple{cancelButtonFrame(), L(QStringLiteral("取消")), false, true},
          std::tuple{saveButtonFrame(), L(QStringLiteral("保存")), true, canSave()}}) {
        paintDialogButton(p, frame, text, isDefault, enabled, appearance);
    }
}

} // namespace velmor
