#pragma once
// A settings row that picks a colour: the title with its help, and a swatch that opens the shared
// colour popover above it. The colour lives under a user-defaults key as "#RRGGBB" (or
// "#RRGGBBAA" when not opaque); while the key is absent the row's default applies, which the caller
// gives per appearance, so the swatch follows a change of the appearance.
//
// The row loads the stored text each time it comes on screen: a text that is no colour shows the
// default and stays stored. Confirming in the popover applies its draft: a colour whose hex text is
// the default's (as after "恢复默认颜色") removes the key, any other colour is stored by its hex
// text (a colour without one removes the key but is shown until the row loads again). Closing the
// popover without confirming applies nothing. Only applying writes the key. Main thread.

#include "platform/screens/Appearance.h"
#include "settings/SettingsRow.h"
#include "ui-kit/Color.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace velmor {

class ClipboardCategoryColorPopover;
class SettingsColorSwatch;

class SettingsColorRow : public SettingsRow {
public:
    using DefaultColor = std::function<Color(screens::Appearance)>;

    SettingsColorRow(const QString& title, const QString& help, QString storageKey, DefaultColor defaultColor,
                     QWidget* parent = nullptr);

    static constexpr int kPopoverGap = 6;
    static inline const QString kSwatchHelp = QStringLiteral("修改颜色");
    static inline const QString kPopoverTitle = QStringLiteral("颜色");

    // The popover's presets: the system's red, orange, yellow, green, blue, purple, white and black.
    static const std::vector<Color>& presetColors();

    const QString& storageKey() const { return key; }
    // The default in the appearance the row draws in now.
    Color defaultColor() const;
    // The colour as loaded or last applied; none while the default applies.
    const std::optional<Color>& currentColor() const { return current; }
    // What the swatch shows: the current colour, else the default.
    Color shownColor() const { return current.value_or(defaultColor()); }
    bool showPopover() const;
    ClipboardCategoryColorPopover* popover() const;
    SettingsColorSwatch* swatch() const { return swatchView; }

    // The swatch's press: opens the popover over the swatch (once).
    void openPopover();
    // The popover's confirmation.
    void apply(const std::optional<Color>& color);
    // Reads the stored colour again.
    void load();

    // The tooltip in the interface language.
    void setSwatchHelp(const QString& help);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showColor();

    QString key;
    DefaultColor fallback;
    std::optional<Color> current;
    SettingsColorSwatch* swatchView;
    QPointer<ClipboardCategoryColorPopover> popoverView;
};

} // namespace velmor
