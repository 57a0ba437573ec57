/*
 * Builds the colour picker's widgets around one draft colour and keeps them in step with it.
 * Swatch picks, the field's and slider's binding and the reset link all end in setDraft(), which
 * stores the draft and then tells the field, the slider and both grids. Favourites travel the
 * other way: the store signals a change and favoritesChanged() refills the row. apply() hands the
 * draft to the creator, and both it and cancel() close the popover through the dismiss callback
 * kept in the inputs.
 */
#include "ui-kit/ClipboardCategoryColorPopover.h"

#include "platform/screens/Screens.h"
#include "platform/screens/SemanticColor.h"
#include "services/Localization.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ClipboardColorFavoritesStore.h"
#include "ui-kit/ClipboardColorSpectrumField.h"
#include "ui-kit/ClipboardHueSlider.h"
#include "ui-kit/ColorSwatchGrid.h"
#include "ui-kit/HSBAColor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

QColor systemColor(screens::SemanticColor color) { return screens::semanticColor(color, screens::effectiveAppearance()); }

// The label has no parent yet; the layout it is added to gives it one and with it an owner.
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    appFont(*label, 11, QFont::Medium);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, systemColor(screens::SemanticColor::secondaryLabel));
    label->setPalette(p);
    return label;
}

} // namespace

// `in` is declared before draftColor, so it is filled first and the draft reads the member, not
// the moved-from parameter. Without a current colour the draft starts at the default.
ClipboardCategoryColorPopover::ClipboardCategoryColorPopover(Inputs inputs, QWidget* parent)
    : QWidget(parent), in(std::move(inputs)), draftColor(in.currentColor.value_or(in.defaultColor))
{
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    stack->setSpacing(kSpacing);
    // Holds the popover at its layout's size hint, so it grows and shrinks as the favourites row
    // comes and goes.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    favoritesCaption = caption(L(QStringLiteral("收藏")));
    favorites = new ColorSwatchGrid(true);
    favorites->onPick = [this](const Color& c) { setDraft(c); };
    // A delete goes to the store alone; the row loses the swatch when the store's signal comes
    // back through favoritesChanged().
    favorites->onDelete = [](const Color& c) { ClipboardColorFavoritesStore::shared().remove(c); };
    divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setFixedWidth(kWidth - 2 * kMargin);
    stack->addWidget(favoritesCaption);
    stack->addWidget(favorites, 0, Qt::AlignLeading);
    stack->addWidget(divider);

    stack->addWidget(caption(in.title));
    presetSwatches = new ColorSwatchGrid(false);
    presetSwatches->setColors(in.presets);
    presetSwatches->onPick = [this](const Color& c) { setDraft(c); };
    stack->addWidget(presetSwatches, 0, Qt::AlignLeading);

    // Field and slider share this binding, so both edit the one draft. It captures `this`, which
    // holds because the layout makes both controls children of the popover.
    const ColorBinding binding{[this] { return draftColor; }, [this](const Color& c) { setDraft(c); }};
    auto* controls = new QVBoxLayout;
    controls->setSpacing(8);
    // The field keeps an HSB state and needs a first reading; the slider reads the binding
    // whenever it paints.
    field = new ClipboardColorSpectrumField(binding, HSBAColor(draftColor));
    field->setFixedSize(kWidth - 2 * kMargin, kFieldHeight);
    slider = new ClipboardHueSlider(binding);
    slider->setFixedSize(kWidth - 2 * kMargin, kSliderHeight);
    controls->addWidget(field);
    controls->addWidget(slider);
    stack->addLayout(controls);

    resetLink = new QPushButton(L(QStringLiteral("恢复默认颜色")));
    resetLink->setFlat(true);
    resetLink->setCursor(Qt::PointingHandCursor);
    appFont(*resetLink, 11, QFont::Normal);
    QPalette linkPalette = resetLink->palette();
    // The link's tint and enabled state depend on the colour the popover was opened with, not on
    // the draft, so they are set once here.
    linkPalette.setColor(QPalette::ButtonText, in.currentColor ? screens::accentColor()
                                                               : systemColor(screens::SemanticColor::secondaryLabel));
    linkPalette.setColor(QPalette::Disabled, QPalette::ButtonText, systemColor(screens::SemanticColor::secondaryLabel));
    resetLink->setPalette(linkPalette);
    resetLink->setEnabled(resetEnabled());
    connect(resetLink, &QPushButton::clicked, this, [this] { resetToDefault(); });
    stack->addWidget(resetLink, 0, Qt::AlignHCenter);

    // Plain buttons until the dialog button style is in the kit.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = new QPushButton(L(QStringLiteral("取消")));
    auto* okButton = new QPushButton(L(QStringLiteral("确定")));
    okButton->setDefault(true);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(okButton, &QPushButton::clicked, this, [this] { apply(); });
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    stack->addLayout(buttons);

    // The store outlives the popover; naming `this` as the context ends the connection when the
    // popover is destroyed.
    connect(&ClipboardColorFavoritesStore::shared(), &ClipboardColorFavoritesStore::colorsChanged, this,
            [this] { favoritesChanged(); });
    // The signal reports later changes only, so the first fill is done by hand.
    favoritesChanged();
    favorites->setSelected(draftColor);
    presetSwatches->setSelected(draftColor);
}

// The default dismiss can be made only once the popover exists, because it captures the pointer. A
// creator who passes a dismiss must close the popover in it. The returned pointer is no longer
// valid after the popover has closed, since closing deletes it.
ClipboardCategoryColorPopover* ClipboardCategoryColorPopover::popUp(Inputs inputs, QPoint position)
{
    auto* popover = new ClipboardCategoryColorPopover(std::move(inputs));
    popover->setWindowFlags(Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    if (!popover->in.dismiss) popover->in.dismiss = [popover] { popover->close(); };
    popover->move(position);
    popover->show();
    return popover;
}

// The draft is stored before anything is told, because the field rereads it through the binding at
// once and the slider at its next paint.
void ClipboardCategoryColorPopover::setDraft(const Color& color)
{
    draftColor = color;
    field->boundColorChanged();
    slider->boundColorChanged();
    favorites->setSelected(draftColor);
    presetSwatches->setSelected(draftColor);
}

// Compares texts, so differences lost in 8-bit rounding don't count: a component of 0.502 and one
// of 128/255 both read 80.
bool ClipboardCategoryColorPopover::draftMatchesPreset() const
{
    const std::optional<QString> text = draftColor.hexString();
    return std::any_of(in.presets.begin(), in.presets.end(), [&](const Color& c) { return c.hexString() == text; });
}

void ClipboardCategoryColorPopover::apply()
{
    // The store itself refuses a colour that is a favourite already or has no text.
    if (!draftMatchesPreset()) ClipboardColorFavoritesStore::shared().add(draftColor);
    // The colour and the closing callback are copied so that no member is read after onApply,
    // which is the creator's code, has run.
    const Color applied = draftColor;
    const std::function<void()> dismiss = in.dismiss;
    if (in.onApply) in.onApply(applied);
    if (dismiss) dismiss();
}

void ClipboardCategoryColorPopover::cancel()
{
    if (in.dismiss) in.dismiss();
}

bool ClipboardCategoryColorPopover::resetEnabled() const { return in.currentColor.has_value(); }

// Changes only the draft; the default colour reaches onApply when the user confirms.
void ClipboardCategoryColorPopover::resetToDefault()
{
    if (resetEnabled()) setDraft(in.defaultColor);
}

// Asks for the hidden flag rather than visibility, which would be false until the popover itself
// is on screen.
bool ClipboardCategoryColorPopover::showsFavorites() const { return !favorites->isHidden(); }

void ClipboardCategoryColorPopover::favoritesChanged()
{
    const std::vector<Color>& colors = ClipboardColorFavoritesStore::shared().colors();
    favorites->setColors(colors);
    const bool any = !colors.empty();
    favoritesCaption->setVisible(any);
    favorites->setVisible(any);
    divider->setVisible(any);
    // Lays out now instead of at the next layout event, so the popover's size already matches the
    // row when this returns.
    if (QLayout* l = layout()) l->activate();
}

// Escape is taken before the base class sees it, so it closes through dismiss just as the cancel
// button does. Keys not handled here go on to the base class.
void ClipboardCategoryColorPopover::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: cancel(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: apply(); return;
    default: QWidget::keyPressEvent(event);
    }
}

} // namespace velmor
