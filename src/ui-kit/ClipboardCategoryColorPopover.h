#pragma once
// The content of the popover in which the user picks a custom colour: the favourite colours (each
// with a delete button), the preset grid under the creator's title, the saturation and brightness
// field with the hue slider, a link back to the default colour, and "取消" / "确定". The user edits
// a draft; nothing leaves the popover until OK (or Return), which remembers the draft as a favourite
// unless it is a preset, hands it to onApply and closes. Cancel, Esc and a click outside close it
// and apply nothing. Colours count as the same when their hexadecimal texts are equal. 240 pt wide,
// 14-pt margins; the favourites wrap at the preset grid's five columns, so eight fit the 212-pt
// content width. Main thread.

#include "ui-kit/Color.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QFrame;
class QPushButton;

namespace velmor {

class ClipboardColorSpectrumField;
class ClipboardHueSlider;
class ColorSwatchGrid;

class ClipboardCategoryColorPopover : public QWidget {
public:
    static constexpr int kWidth = 240;
    static constexpr int kMargin = 14;
    static constexpr int kSpacing = 10;
    static constexpr int kFieldHeight = 110;
    static constexpr int kSliderHeight = 14;

    struct Inputs {
        std::optional<Color> currentColor; // none while the default applies
        Color defaultColor;
        std::function<void(std::optional<Color>)> onApply;
        QString title; // already localised
        std::function<void()> dismiss; // closes the popover; popUp() fills it in
        std::vector<Color> presets;
    };

    explicit ClipboardCategoryColorPopover(Inputs inputs, QWidget* parent = nullptr);

    // Opens the popover in a popup window with its top leading corner at `position` (global
    // coordinates); it closes on a click outside and is deleted when closed.
    static ClipboardCategoryColorPopover* popUp(Inputs inputs, QPoint position);

    const Color& draft() const { return draftColor; }
    // Any edit of the draft (a swatch, the field, the slider, the reset link); the controls follow.
    void setDraft(const Color& color);
    bool draftMatchesPreset() const;

    // The user's actions.
    void apply();
    void cancel();
    void resetToDefault();
    bool resetEnabled() const;

    // The parts, for the creator's tests and pictures.
    ColorSwatchGrid& favoritesRow() const { return *favorites; }
    ColorSwatchGrid& presetGrid() const { return *presetSwatches; }
    ClipboardColorSpectrumField& spectrumField() const { return *field; }
    ClipboardHueSlider& hueSlider() const { return *slider; }
    bool showsFavorites() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The favourites row, its caption and divider follow the store.
    void favoritesChanged();

    Inputs in;
    Color draftColor;
    QLabel* favoritesCaption = nullptr;
    ColorSwatchGrid* favorites = nullptr;
    QFrame* divider = nullptr;
    ColorSwatchGrid* presetSwatches = nullptr;
    ClipboardColorSpectrumField* field = nullptr;
    ClipboardHueSlider* slider = nullptr;
    QPushButton* resetLink = nullptr;
};

} // namespace velmor
