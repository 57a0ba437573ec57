#pragma once
// The community card's QR tile: a white rounded square (radius 10, a hairline of the primary colour
// at 8 %, white in both appearances) with the code inside a 12-pt smaller square clipped to radius
// 6. While loading it shows a progress indicator; the image is drawn without interpolation (every
// source pixel a sharp square), whole and centred, fading in over 0.2 s; a failed fetch shows a
// button ("wifi.exclamationmark" over "加载失败，点击重试") that fetches again with force.
//
// The tile starts from the service's cached image of this process, else loading; coming into view
// while loading it asks the service (unforced: a cached image comes at once); a change of the
// card's refresh trigger, like the retry button, shows the progress indicator at once and asks with
// force. Fetches are not shared and the last answer wins. No log line, no alert. Main thread.

#include "platform/dispatch/Dispatch.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;

namespace velmor {

class SettingsProgressIndicator;

class GroupQRCard : public QWidget {
public:
    struct LoadState {
        enum class Case { success, loading, failure };
        Case kind = Case::loading;
        QImage image; // `success` only
        bool operator==(const LoadState& other) const { return kind == other.kind && image == other.image; }
    };

    GroupQRCard(int refreshTrigger, double side, QWidget* parent = nullptr);
    ~GroupQRCard() override;

    static inline const QString kFailure = QStringLiteral("加载失败，点击重试");
    static constexpr double kContentInset = 6;
    static constexpr double kCornerRadius = 10;
    static constexpr double kContentCornerRadius = 6;
    static constexpr double kFadeDuration = 0.2;

    static LoadState initialState();
    // The image's frame in a square content area: the largest of its shape that fits, centred.
    static QRectF fittedFrame(QSizeF image, const QRectF& area);

    // The tile came into view: fetches when loading.
    void loadIfNeeded();
    // The refresh trigger's new value (the card's binding): a change reloads.
    void setRefreshTrigger(int value);
    void reload();
    void retry();
    void apply(const std::optional<QImage>& image);

    const LoadState& state() const { return loadState; }
    // `loading`, `image` or `failed`, as the scenario runner prints it.
    QString stateName() const;
    // The share of the image's fade-in shown now (1 when none runs).
    double imageOpacity() const;
    QRectF contentFrame() const;
    QAbstractButton* failureButton() const { return retryButton; }
    SettingsProgressIndicator* progressIndicator() const { return spinner; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setState(LoadState next, bool animated);
    void fetch(bool force);
    void layOutContent();

    int trigger;
    double side;
    LoadState loadState;
    SettingsProgressIndicator* spinner;
    QAbstractButton* retryButton;
    double fadeStartedAt = 0;
    bool fading = false;
    std::unique_ptr<dispatch::Timer> fadeTicker;
};

} // namespace velmor
