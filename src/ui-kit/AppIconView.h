#pragma once
// The icon of an application, given by its file path, drawn in a square of a given side: the cached
// 52-point icon stretched to the square, or the "app" symbol at 0.7 × the side in the secondary
// text colour until the icon arrives. Each time the view comes on screen it loads the icon unless it
// has one: a cache hit shows at once (so a view shown again draws its icon in its first frame);
// otherwise the workspace's picture is fetched and rendered on the user-initiated global queue and
// handed back on main. Main thread.
//
// The icon belongs to the path: giving the view another path starts over from the placeholder and
// loads the new app's icon (when on screen); a late result for the old path is dropped.

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class AppIconView : public QWidget {
public:
    // Rendered icons are this many points square whatever the view's side.
    static constexpr double kRenderedPoints = 52;

    AppIconView(QString path, double size, QWidget* parent = nullptr);

    const QString& path() const { return iconPath; }
    void setPath(const QString& path);
    double iconSize() const { return side; }
    void setIconSize(double size);
    // The loaded icon; none while the placeholder shows.
    std::optional<QImage> icon() const;

    // The load: the view's own steps run in showEvent; tools that act as a view on screen call these.
    enum class IconSource { cache, rendered, unrendered };
    using IconDelivery = std::function<void(const QImage& icon, IconSource from)>;
    // One cache lookup on main; a hit delivers before returning. Otherwise the scale (`scale`, else
    // loadScale()) goes with the path to the user-initiated global queue: the workspace's picture is
    // rendered and cached, or, when it cannot be rendered, handed back as it is and not cached;
    // `deliver` then runs on main.
    static void loadIcon(const QString& path, std::optional<double> scale, IconDelivery deliver);
    // The main screen's backing scale when the load starts; 2.0 without a screen.
    static double loadScale();
    // The picture drawn into a bitmap context of round(pointSize × scale) pixels square with high
    // interpolation, as an image of pointSize points; none without a bitmap, a context or a result.
    static std::optional<QImage> renderIcon(const QImage& image, double pointSize, double scale);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The view's state for one path, owned by the view alone: background work holds it weakly, so a
    // result for an earlier path or for a view that is gone is dropped.
    struct State {
        std::optional<QImage> icon;
        AppIconView* view = nullptr;
    };
    void load();

    QString iconPath;
    double side = 0;
    std::shared_ptr<State> state;
};

} // namespace velmor
