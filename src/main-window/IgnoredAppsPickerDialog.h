#pragma once
#include "launcher/InstalledApp.h"
#include "main-window/PickerSearchList.h"
#include "main-window/RowIconCache.h"
#include "services/GlobalIgnoredApp.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <vector>

namespace velmor {

class SearchTextField;

// The dialog in which the user ticks the installed apps whose windows the all-apps panel leaves
// out: a search field, one row per installed app (our own app never listed) with its tick, scrolled
// by the wheel, Cancel and Save. The list follows each change of the field's text, also while
// the scan runs. Each showing starts a fresh scan off main. Saving stores the ticked apps in list order
// and then the stored entries of apps the scan did not find. Until the scan has answered every
// stored entry counts as retained, so a Save made that early stores the list unchanged. The main
// view hands it the clicks on its card. Main thread.
class IgnoredAppsPickerDialog : public QWidget {
public:
    static constexpr QSizeF kSize{440, 460};

    explicit IgnoredAppsPickerDialog(std::function<void()> dismiss, QWidget* parent = nullptr);
    ~IgnoredAppsPickerDialog() override;

    // Reads the stored list and starts the scan (each showing).
    void loadApps();

    const std::vector<InstalledApp>& allApps() const { return apps; }
    const QString& searchText() const { return search; }
    SearchTextField& searchField() const { return list.field(); }
    bool isLoading() const { return loading; }
    const std::set<QString>& selectedBundleIDs() const { return selected; }
    const std::vector<GlobalIgnoredApp>& retainedApps() const { return retained; }
    // The apps shown: all of them for a blank search, else those whose name or bundle identifier
    // contains the trimmed text, whatever the case (never the path).
    std::vector<InstalledApp> filteredApps() const;
    static std::vector<InstalledApp> filter(const std::vector<InstalledApp>& apps, const QString& searchText);

    void toggle(const QString& bundleID);
    void save();
    // Save ended the dialog (not Cancel, Esc or the backdrop).
    bool didSave() const { return saved; }
    void cancel();

    // A click at a point of the dialog: the search box takes the caret, a row toggles, the buttons
    // cancel or save.
    void click(QPointF point);
    // The wheel over the dialog moves the list by `points` (positive toward its end). True when it moved.
    bool scrollList(double points);
    void scrollRowIntoView(size_t index);
    // The row's frame in the dialog as drawn now (scrolled), and the list's viewport.
    QRectF rowFrame(size_t index) const;
    QRectF listFrame() const { return list.rows.viewport; }
    double scrollOffset() const { return list.rows.offset; }
    QRectF cancelButtonFrame() const;
    QRectF saveButtonFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void searchChanged(const QString& text);

    std::function<void()> onDismiss;
    bool saved = false;
    std::vector<InstalledApp> apps;
    std::vector<InstalledApp> shown; // filteredApps() as of the last change
    QString search;
    bool loading = true;
    std::set<QString> selected;
    std::vector<GlobalIgnoredApp> retained;
    PickerSearchList list;
    RowIconCache rowIcons;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace velmor
