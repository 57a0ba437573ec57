#pragma once
// The pop-up menu of a settings choice row, at its ideal size: a rounded button showing the label
// of the item that matches the stored value, or nothing when no item does, with the pop-up chevrons
// at its trailing end. Each item's data is the text it stores. Showing a value never writes it: the
// row stores only what `activated` reports, which fires for the user's pick alone. Main thread.

#include "settings/SettingsChoiceOption.h"
#include "ui-kit/PixelPicture.h"

#include <QComboBox>

#include <optional>
#include <vector>

namespace velmor {

class SettingsPopUpButton : public QComboBox {
public:
    explicit SettingsPopUpButton(QWidget* parent = nullptr);

    static constexpr double kTextPoints = 13;
    static constexpr int kHeight = 22;
    static constexpr int kLeadingPadding = 9;
    static constexpr int kTrailingPadding = 22;
    static constexpr double kCornerRadius = 5;

    // Replaces the items, keeping the one shown when its value is still offered.
    void setOptions(const std::vector<SettingsChoiceOption>& options);
    // Shows the item stored as `value`; a value no item stores shows no item.
    void showValue(const QString& value);
    // The stored text of the item shown, or none.
    std::optional<QString> shownValue() const;
    QStringList values() const;

    // The user's pick of the item stored as `value`, as choosing it from the menu does (the menu
    // closes, the item shows, `activated` fires). False when no item stores it.
    bool choose(const QString& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The list takes the button's font as it opens.
    void showPopup() override;

protected:
    // A font change reaches the list only once it is made: the combo box would make its whole list
    // (a window with a list view) just to hand it the font, for every button of a page opening.
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A scroll over the button scrolls the page; it never changes the setting.
    void wheelEvent(QWheelEvent* event) override;

private:
    PixelPicture picture;
};

} // namespace velmor
