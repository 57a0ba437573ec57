#pragma once
#include "main-window/AddAppRoute.h"
#include "main-window/RowIconCache.h"

#include <QRectF>
#include <QWidget>

#include <functional>

namespace velmor {

class AppRouter;
class DockAppStore;
class HotkeyRecordField;

// The dialog in which the user adds one app to the launcher or edits one already in it: the app is
// chosen in the installed-app picker (through the router), a hot key is recorded for it, and Save
// writes the entry into the launcher store and registers every launcher hot key anew. Every save
// and Cancel end with the dismissal callback. While the picker shows over it, Return and Escape are
// the picker's. The main view hands it the clicks on its card. Main thread.
class AddAppDialog : public QWidget {
public:
    static constexpr QSizeF kSize{480, 330};

    AddAppDialog(AddAppRoute route, DockAppStore& store, AppRouter& router, std::function<void()> dismiss,
                 QWidget* parent = nullptr);
    ~AddAppDialog() override;

    const AddAppRoute& route() const { return openedFor; }
    const QString& appName() const { return name; }
    const QString& bundleID() const { return bundle; }
    const QString& appPath() const { return path; }
    uint16_t hotkeyCode() const { return keyCode; }
    uint64_t hotkeyModifiers() const { return modifiers; }
    const QString& hotkeyDisplay() const { return display; }

    // The chosen app is already in the launcher (never the edited app itself).
    bool isDuplicate() const;
    // An app with a bundle identifier and a path, not a duplicate; the name is not needed.
    bool canSave() const;
    // Return and Escape are the dialog's only while the picker is not showing over it.
    bool keyboardShortcutsActive() const;

    // Opens the picker; its pick fills the app row (the recorded key stays).
    void chooseApp();
    void hotkeyRecorded(uint16_t code, uint64_t flags);
    void hotkeyCleared();
    // Save's action (the button is disabled while canSave() is false): adds or edits, then closes.
    void saveApp();
    // Save ended the dialog (not Cancel, Esc or the backdrop).
    bool didSave() const { return saved; }
    void cancel();

    HotkeyRecordField& recordField() const { return *field; }

    // A click at a point of the dialog: the choose button, the record field, Cancel, Save.
    void click(QPointF point);
    QRectF appRowFrame() const;
    QRectF chooseButtonFrame() const;
    QRectF recordFieldFrame() const;
    QRectF cancelButtonFrame() const;
    QRectF saveButtonFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillFromRoute();
    void syncField();
    void addApp();
    void editApp();
    void dismissNow();

    AddAppRoute openedFor;
    DockAppStore& appStore;
    AppRouter& appRouter;
    std::function<void()> onDismiss;
    bool saved = false;
    QString name;
    QString bundle;
    QString path;
    uint16_t keyCode = 0;
    uint64_t modifiers = 0;
    QString display;
    HotkeyRecordField* field = nullptr;
    RowIconCache appIcon;
};

} // namespace velmor
