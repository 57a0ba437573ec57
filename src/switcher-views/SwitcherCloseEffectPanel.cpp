/*
 * Sets up the see-through panel of a close effect around a content view of the same size.
 */
#include "switcher-views/SwitcherCloseEffectPanel.h"

#include "switcher-views/SwitcherCloseEffectView.h"

namespace velmor {

SwitcherCloseEffectPanel::SwitcherCloseEffectPanel(const platform::ScreenRect& contentRect)
    : content(std::make_unique<SwitcherCloseEffectView>(QSizeF(contentRect.width, contentRect.height))),
      panel(QStringLiteral("closeEffectPanel"), [&] {
          screens::WindowState initial;
          initial.frame = contentRect;
          initial.styleMask = screens::kStyleNonactivatingPanel;
          initial.isOpaque = false;
          initial.hasShadow = false;
          initial.level = kLevel;
          initial.ignoresMouseEvents = true;
          initial.collectionBehavior = screens::kCanJoinAllSpaces | screens::kFullScreenAuxiliary;
          return initial;
      }())
{
    // The panel gets a plain pointer; `content` keeps ownership.
    panel.setContentView(content.get());
}

// Detached first, so the panel's own destructor runs without a pointer to the view that this
// object owns.
SwitcherCloseEffectPanel::~SwitcherCloseEffectPanel() { panel.setContentView(nullptr); }

} // namespace velmor
