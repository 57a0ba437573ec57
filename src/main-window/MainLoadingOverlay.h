#pragma once
#include "platform/dispatch/Dispatch.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmor {

// The cover the main view shows for a moment each time the main window appears: the themed glass
// over the whole window and, in its centre, the application's icon breathing (a spring of 0.55 s,
// damping 0.5, between 1 and 0.86, back and forth) over three coloured dots bouncing ±5 pt in a
// wave (0.5 s each way, 0.15 s apart). It swallows every click while it is up. A new overlay starts
// both animations when it appears; its fade-out is the main view's. Progress comes from the
// dispatch clock. Main thread.
class MainLoadingOverlay : public QWidget {
public:
    static constexpr double kIconSide = 56;
    static constexpr double kPulsedScale = 0.86;
    static constexpr double kDotSide = 8;
    static constexpr double kDotSpacing = 9;
    static constexpr double kDotTravel = 5;
    static constexpr double kDotDuration = 0.5;
    static constexpr double kDotDelay = 0.15;

    explicit MainLoadingOverlay(QWidget* parent = nullptr);
    ~MainLoadingOverlay() override;

    bool iconPulsing() const { return pulsing; }
    bool dotsBouncing() const { return bouncing; }
    // Starts both animations (the overlay's on-appear step).
    void didAppear();

    // The icon's scale and each dot's vertical offset now.
    double iconScale() const;
    double dotOffset(int index) const;
    // The icon drawn: the application's, or none (the blue "app.fill" symbol then).
    std::optional<QImage> applicationIcon() const;

    // The whole overlay's opacity (the main view fades it out).
    void setOverlayOpacity(double opacity);
    double overlayOpacity() const { return opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool pulsing = false;
    bool bouncing = false;
    double appearedAt = 0;
    double opacity = 1;
    std::unique_ptr<dispatch::Timer> ticker;
};

} // namespace velmor
