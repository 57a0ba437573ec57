#pragma once
#include "launcher/DockApp.h"
#include "launcher/DockBarApp.h"
#include "main-window/RowIconCache.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

namespace velmor {

class DockAppStore;
class HotkeyRecordField;

// Binds the first ten apps of the system Dock to one recorded modifier with the digits 1 … 9, 0 in
// Dock order. The Dock is read off main at each opening; Save merges the apps into the launcher
// store as batch entries, after a confirmation when some of them are in the launcher already (a
// declined confirmation leaves the dialog open). The main view hands it the clicks on its card.
// Main thread.
class BatchAddAppsDialog : public QWidget {
public:
    static constexpr QSizeF kSize{460, 420};
    static constexpr size_t kMaxApps = 10;

    BatchAddAppsDialog(DockAppStore& store, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~BatchAddAppsDialog() override;

    void loadDockApps();

    const std::vector<DockBarApp>& dockApps() const { return apps; }
    bool isLoading() const { return loading; }
    events::ModifierFlags modifier() const { return recordedModifier; }
    const QString& modifierDisplay() const { return display; }

    // "1" … "9", "0" for the digit keys' codes; "" for any other code.
    static QString digitLabel(events::KeyCode keyCode);
    // The Dock apps as launcher entries: the i-th gets the i-th digit with the modifier.
    std::vector<DockApp> buildApps() const;
    // How many of the Dock apps the launcher holds already.
    int alreadyAddedCount() const;
    bool canSave() const;
    // What stands in place of the grid while it is empty: scanning, or no apps read from the Dock.
    QString emptyNote() const;
    // The key badge of the app at this position (the digit alone before a modifier is recorded).
    QString badge(size_t index) const;
    // The note below the grid, and where its three filled-in values stand (start, length) to be set
    // in bold accent colour; a value the translation lost is left out.
    QString hintText() const;
    std::vector<std::pair<int, int>> hintHighlights() const;
    // Where the note stands, wrapped to the dialog's width in the interface language.
    QRectF noteFrame() const;

    void modifierRecorded(events::ModifierFlags flags);
    void modifierCleared();
    void save();
    // Save ended the dialog (not Cancel, Esc or the backdrop).
    bool didSave() const { return saved; }
    void cancel();

    HotkeyRecordField& recordField() const { return *field; }
    void click(QPointF point);
    QRectF recordFieldFrame() const;
    QRectF cellFrame(size_t index) const;
    QRectF cancelButtonFrame() const;
    QRectF saveButtonFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncField();
    QStringList hintArguments() const;
    double noteTop() const;
    // Lays the note out in lines of the dialog's inner width, its values bold in `accent`; answers its
    // height.
    double layOutNote(QTextLayout& layout, const QColor& accent) const;

    DockAppStore& appStore;
    std::function<void()> onDismiss;
    bool saved = false;
    std::vector<DockBarApp> apps;
    bool loading = true;
    events::ModifierFlags recordedModifier = 0;
    QString display;
    HotkeyRecordField* field = nullptr;
    RowIconCache cellIcons;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace velmor
