/*
 * Keeps one child view filling the widget and swaps it when the stored theme maps to another form.
 * The constructor and the theme observation both turn the stored text into a form and pass it to
 * present(), which replaces the child. No layout is involved, so present() and resizeEvent() set
 * the child's geometry themselves.
 */
#include "ui-kit/PreferencePageBackground.h"

#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/EmptyView.h"
#include "ui-kit/FrostedGlassBackground.h"
#include "ui-kit/PanelTheme.h"

#include <QResizeEvent>

namespace velmor {

PreferencePageBackground::PreferencePageBackground(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    themeObservation = defaults::Observation(defaults::observe(kPanelBackgroundKey, [this] { follow(); }));
    present(form(storedPanelThemeRaw()));
}

PreferencePageBackground::Form PreferencePageBackground::form(const QString& storedRaw)
{
    const std::optional<PanelTheme> theme = fromRaw<PanelTheme>(storedRaw);
    return theme && *theme != PanelTheme::none ? Form::blobs : Form::glass;
}

DynamicColor PreferencePageBackground::glassTint()
{
    return DynamicColor(QColor::fromRgbF(1, 1, 1, 0.45f), QColor::fromRgbF(0, 0, 0, 0.15f));
}

AuroraBlobs* PreferencePageBackground::blobs() const { return blobView.data(); }

TintAwareVisualEffectView* PreferencePageBackground::glass() const { return glassView.data(); }

void PreferencePageBackground::follow()
{
    const Form next = form(storedPanelThemeRaw());
    // Going from one colour theme to another keeps the form and so the existing blob view. The
    // second test rebuilds the backdrop if its view was deleted elsewhere, which the QPointers
    // show as null.
    if (next != shownForm || (!blobView && !glassView)) present(next);
}

void PreferencePageBackground::present(Form next)
{
    shownForm = next;
    // Deleting a view clears its QPointer, so afterwards just the one created below is set.
    delete blobView.data();
    delete glassView.data();
    QWidget* view = nullptr;
    if (next == Form::blobs) {
        blobView = new AuroraBlobs(kBlobSide, kBlurRadius, this);
        blobView->setBackdrop(DynamicColor::windowBackground());
        view = blobView;
    } else {
        FrostedGlassBackground<EmptyView> glass;
        glass.material = screens::VisualEffectMaterial::hudWindow;
        glass.tint = glassTint();
        glassView = glass.makeView(this);
        view = glassView;
    }
    // A swap can happen long after the last resize, and Qt does not show a child added to an
    // already visible parent.
    view->setGeometry(rect());
    view->show();
}

void PreferencePageBackground::resizeEvent(QResizeEvent* event)
{
    for (QWidget* view : {static_cast<QWidget*>(blobView.data()), static_cast<QWidget*>(glassView.data())})
        if (view) view->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

} // namespace velmor
