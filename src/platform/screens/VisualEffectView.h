#pragma once
#include "platform/screens/Appearance.h"
#include "platform/screens/VisualEffectMaterial.h"

#include <QWidget>

namespace velmor::screens {

// A view that puts a material behind the views inside it: here a translucent fill tinted by the
// material (no blur of what lies behind). Its settings are kept so that dumps and tests read them.
// Main thread.
class VisualEffectView : public QWidget {
public:
    explicit VisualEffectView(QWidget* parent = nullptr);

    VisualEffectMaterial material = VisualEffectMaterial::windowBackground;
    VisualEffectBlendingMode blendingMode = VisualEffectBlendingMode::behindWindow;
    VisualEffectState state = VisualEffectState::followsWindowActiveState;
    bool isEmphasized = false;

    // The fill a material shows in an appearance.
    static QColor fillColor(VisualEffectMaterial material, Appearance appearance);
    // The appearance the material is drawn in: the system's; a view that can be given an appearance
    // of its own answers that.
    virtual Appearance drawingAppearance() const;

    // Told by the window before each of its paints whether the window has no alpha and black under
    // its content, where nothing composites. Then a view of this kind that covers its window paints
    // its fill as it shows over black, opaque, and the window needs nothing painted under it: the
    // answer is whether the view takes that over.
    bool overBlackBase(bool blackBase);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool paintsOverBlack = false;
};

} // namespace velmor::screens
