/*
 * Shows a stored colour in a swatch and edits it through a popover. The state is an optional
 * colour read from defaults: empty means no choice of its own, and the default is worked out for
 * the row's current appearance. load() fills it, the popover's onApply hands the new choice to
 * apply(), and both end in showColor().
 */
#include "settings/SettingsColorRow.h"

#include "platform/Diagnostics.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "services/Localization.h"
#include "settings/SettingsColorSwatch.h"
#include "ui-kit/ClipboardCategoryColorPopover.h"
#include "ui-kit/ViewAppearance.h"

#include <QEvent>

namespace velmor {

const std::vector<Color>& SettingsColorRow::presetColors()
{
    static const std::vector<Color> presets = [] {
        std::vector<Color> colors;
        for (const char* text : {"#FF3B30", "#FF9500", "#FFCC00", "#34C759", "#007AFF", "#AF52DE", "#FFFFFF", "#000000"})
            colors.push_back(*Color::fromHex(QString::fromLatin1(text)));
        return colors;
    }();
    return presets;
}

SettingsColorRow::SettingsColorRow(const QString& title, const QString& help, QString storageKey,
                                   DefaultColor defaultColor, QWidget* parent)
    : SettingsRow(title, help, 0, parent), key(std::move(storageKey)), fallback(std::move(defaultColor))
{
    swatchView = new SettingsColorSwatch(this);
    swatchView->setToolTip(L(kSwatchHelp));
    setControl(swatchView);
    connect(swatchView, &QAbstractButton::clicked, this, [this] { openPopover(); });
    new AppearanceObserver(*this, [this] { showColor(); });
    load();
}

// Asked afresh each time, because the default may differ between light and dark.
Color SettingsColorRow::defaultColor() const { return fallback(effectiveAppearance(*this)); }

bool SettingsColorRow::showPopover() const { return popoverView != nullptr; }

ClipboardCategoryColorPopover* SettingsColorRow::popover() const { return popoverView; }

void SettingsColorRow::setSwatchHelp(const QString& help) { swatchView->setToolTip(help); }

void SettingsColorRow::load()
{
    const std::optional<QString> stored = defaults::string(key);
    current = stored ? Color::fromHex(*stored) : std::nullopt;
    showColor();
}

void SettingsColorRow::showColor() { swatchView->setColor(shownColor().qColor()); }

// Nothing here observes the key, so a value written elsewhere is picked up when the row is next
// shown.
void SettingsColorRow::showEvent(QShowEvent* event)
{
    SettingsRow::showEvent(event);
    load();
}

void SettingsColorRow::openPopover()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    // One popover at a time: a further click is ignored until eventFilter() clears the pointer.
    if (popoverView) return;
    ClipboardCategoryColorPopover::Inputs inputs;
    inputs.currentColor = current;
    inputs.defaultColor = defaultColor();
    inputs.onApply = [this](std::optional<Color> color) { apply(color); };
    inputs.title = L(kPopoverTitle);
    inputs.presets = presetColors();
    popoverView = ClipboardCategoryColorPopover::popUp(std::move(inputs), QPoint());
    // Above the swatch, centred on it.
    popoverView->adjustSize();
    // The anchor is the middle of the swatch's top edge. With it at x 500 and a popover 200 wide,
    // the left edge lands at 400.
    const QPoint anchor = swatchView->mapToGlobal(QPoint(swatchView->width() / 2, 0));
    popoverView->move(anchor.x() - popoverView->width() / 2, anchor.y() - kPopoverGap - popoverView->height());
    popoverView->installEventFilter(this);
}

bool SettingsColorRow::eventFilter(QObject* watched, QEvent* event)
{
    // However the popover closes (confirmed, cancelled, a click outside), it is no longer shown.
    if (watched == popoverView && event->type() == QEvent::Hide) {
        popoverView->removeEventFilter(this);
        // Clearing the pointer lets the next click open a new popover and makes showPopover()
        // false.
        popoverView = nullptr;
    }
    return SettingsRow::eventFilter(watched, event);
}

void SettingsColorRow::apply(const std::optional<Color>& color)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    std::optional<Color> result;
    // A pick equal to the default counts as no choice. If the default is #FF9500, picking #FF9500
    // removes the key, while #34C759 is stored as text. The comparison uses the appearance at the
    // time of the pick.
    if (color && color->hexString() != defaultColor().hexString()) result = color;
    const std::optional<QString> text = result ? result->hexString() : std::nullopt;
    if (text) defaults::set(key, platform::Value(*text));
    else defaults::remove(key);
    current = result;
    showColor();
}

} // namespace velmor
