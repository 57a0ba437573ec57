#pragma once
#include <QImage>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace velmor {

// The app icons a dialog's rows show, by app path: each is asked for when its row first draws and
// the view repaints when it arrives; none until then. Main thread.
class RowIconCache {
public:
    explicit RowIconCache(QWidget& view) : owner(view) {}
    ~RowIconCache() { *alive = false; }
    RowIconCache(const RowIconCache&) = delete;
    RowIconCache& operator=(const RowIconCache&) = delete;

    // The icon when loaded; starts its loading the first time.
    const QImage* icon(const QString& path);

private:
    QWidget& owner;
    std::map<QString, std::optional<QImage>> icons;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace velmor
