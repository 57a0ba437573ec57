#pragma once
// The settings page's backdrop, behind its scrolling content, following the stored panel theme:
// with a colour theme the window background colour under the theme's aurora blobs (side 880, blur
// 90); with "none" or a text that names no theme a frosted glass (the HUD material) tinted white
// 45 % in light and black 15 % in dark. A change of the stored theme switches the backdrop at once.
// Main thread.

#include "platform/defaults/Defaults.h"
#include "ui-kit/DynamicColor.h"

#include <QPointer>
#include <QWidget>

namespace velmor {

class AuroraBlobs;
class TintAwareVisualEffectView;

class PreferencePageBackground : public QWidget {
public:
    explicit PreferencePageBackground(QWidget* parent = nullptr);

    static constexpr double kBlobSide = 880;
    static constexpr double kBlurRadius = 90;

    enum class Form { blobs, glass };
    static Form form(const QString& storedRaw);
    // The tint of the glass form.
    static DynamicColor glassTint();

    Form currentForm() const { return shownForm; }
    // The backdrop's view now: the blobs in the blob form, the glass in the glass form, else null.
    AuroraBlobs* blobs() const;
    TintAwareVisualEffectView* glass() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void present(Form form);

    Form shownForm = Form::blobs;
    QPointer<AuroraBlobs> blobView;
    QPointer<TintAwareVisualEffectView> glassView;
    defaults::Observation themeObservation;
};

} // namespace velmor
