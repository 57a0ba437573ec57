#pragma once
#include "toasts/HUDConfig.h"
#include "toasts/HUDLayout.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace velmor {

// The look of one toast: a rounded rectangle in the theme's fill with an optional symbol in the
// style's accent colour and the message, wrapped, in the theme's text colour. It paints what it is
// given at the size it is given; the presenter decides sizes and places. Main thread.
class HUDView : public QWidget {
public:
    explicit HUDView(HUDConfig config, QWidget* parent = nullptr);

    const HUDConfig& config() const { return hudConfig; }

    // The theme's colours. `darkAppearance` only matters to the glass theme, whose colours follow the
    // system's appearance.
    static QColor accentColor(HUDStyle style, HUDMessageTheme theme, bool darkAppearance = false);
    static QColor backgroundColor(HUDMessageTheme theme, bool darkAppearance = false);
    static QColor textColor(HUDMessageTheme theme, bool darkAppearance = false);
    // The glyph of a system symbol name in the symbol font; none for a name without a glyph (the
    // space is still kept, so the layout does not depend on the table).
    static std::optional<QChar> symbolGlyph(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HUDConfig hudConfig;
};

} // namespace velmor
