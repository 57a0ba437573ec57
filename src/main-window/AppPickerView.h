#pragma once
#include "launcher/InstalledApp.h"
#include "main-window/RowIconCache.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace velmor {

// The list from which the add dialog's user picks one installed app: a search over names and
// bundle identifiers and one row per app. Each showing scans anew off main; the field edits while
// the scan runs. A click anywhere on a row reports (path, name, bundle identifier); the presenter
// closes the picker. It knows nothing of the router or the launcher store. Main thread.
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
    void setSearchText(const QString& text);
    bool isLoading() const { return loading; }
    std::vector<InstalledApp> filteredApps() const;

    // A click at a point of the view: a row reports its app.
    void click(QPointF point);
    QRectF rowFrame(size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Selection selected;
    std::vector<InstalledApp> apps;
    QString search;
    bool loading = true;
    RowIconCache rowIcons;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace velmor
