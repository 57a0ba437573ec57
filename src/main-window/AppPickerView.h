#pragma once
#include "launcher/InstalledApp.h"
#include "main-window/PickerSearchList.h"
#include "main-window/RowIconCache.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class SearchTextField;

// The list from which the add dialog's user picks one installed app: a search field over names and
// bundle identifiers and one row per app, scrolled by the wheel. Each showing scans anew off main;
// the field edits while the scan runs, and the list follows each change of its text. A click
// anywhere on a row reports (path, name, bundle identifier); the presenter closes the picker. It
// knows nothing of the router or the launcher store. Main thread.
class AppPickerView : public QWidget {
public:
    static constexpr QSizeF kSize{440, 440};
    static constexpr double kRowHeight = 36;

    using Selection = std::function<void(const QString& path, const QString& name, const QString& bundleID)>;
    explicit AppPickerView(Selection onSelect, QWidget* parent = nullptr);
    ~AppPickerView() override;

    void loadApps();

    const std::vector<InstalledApp>& allApps() const { return apps; }
    const QString& searchText() const { return search; }
    bool isLoading() const { return loading; }
    std::vector<InstalledApp> filteredApps() const;
    SearchTextField& searchField() const { return list.field(); }

    // A click at a point of the view: the search box takes the caret, a row reports its app.
    void click(QPointF point);
    // The wheel over the view moves the list by `points` (positive toward its end). True when it moved.
    bool scrollList(double points);
    void scrollRowIntoView(size_t index);
    // The row's frame in the view as drawn now (scrolled), and the list's viewport.
    QRectF rowFrame(size_t index) const;
    QRectF listFrame() const { return list.rows.viewport; }
    double scrollOffset() const { return list.rows.offset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void searchChanged(const QString& text);

    Selection selected;
    std::vector<InstalledApp> apps;
    std::vector<InstalledApp> shown; // filteredApps() as of the last change
    QString search;
    bool loading = true;
    PickerSearchList list;
    RowIconCache rowIcons;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace velmor
