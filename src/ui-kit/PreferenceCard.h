#pragma once
// A titled settings card: a header (the icon tile, the title, and an optional accessory flush at
// the trailing end), a translucent rounded body holding the rows with dotted lines between them,
// and an optional footer note 8 points below the body. The body's fill lets the page background
// show through; a sheen over its upper 14 % and a light hairline finish it, over the rows but never
// taking their clicks. Texts are shown as given (callers pass them localised). Main thread.

#include "platform/screens/Appearance.h"
#include "ui-kit/PreferenceCardPadding.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QHBoxLayout;
class QPainter;

namespace velmor {

struct BandedPixelPicture;
class PreferenceGroupIcon;
class PreferenceRowGroup;

class PreferenceCard : public QWidget {
public:
    using Padding = PreferenceCardPadding;

    PreferenceCard(const QString& title, const QString& icon, const QColor& tint,
                   std::optional<QString> footer = std::nullopt, Padding padding = {}, QWidget* parent = nullptr);

    static constexpr double kSpacing = 8;
    static constexpr double kCornerRadius = 14;
    static constexpr double kSheenReach = 0.14;
    static constexpr double kSheenOpacity = 0.22;
    static constexpr double kBorderOpacity = 0.55;
    static constexpr double kBorderWidth = 1;
    static constexpr double kFooterInset = 4;

    // Appends a row to the body.
    void addRow(QWidget* row);
    // Puts a view at the trailing end of the header (replacing one set before).
    void setHeaderAccessory(QWidget* accessory);

    QWidget* header() const { return headerView; }
    PreferenceGroupIcon* icon() const { return iconView; }
    QLabel* titleLabel() const { return title; }
    QWidget* headerAccessory() const { return accessory; }
    QWidget* body() const { return bodyView; }
    PreferenceRowGroup* rowGroup() const { return rows; }
    QLabel* footerLabel() const { return footer; }

    // The card's layered fill in a rectangle with a corner radius: white 12 %, the system blue at
    // 1 % over it, black 1.5 % on top. The settings' about block uses it with a radius of its own.
    static void paintCardBackground(QPainter& painter, const QRectF& rect, double cornerRadius,
                                    screens::Appearance appearance);
    // The sheen over the upper 14 % of a rounded rectangle (white 22 % fading out) and the 1-pt white
    // 55 % line inside its edge; the settings' about block finishes itself the same way.
    static void paintCardSheen(QPainter& painter, const QRectF& frame, double cornerRadius);
    // The same, drawn once per size and scale into `picture` and copied from there.
    static void drawCardSheen(QPainter& painter, const QRectF& frame, double cornerRadius, BandedPixelPicture& picture);
    // A view that fills its frame with that fill.
    static QWidget* cardBackground(double cornerRadius, QWidget* parent = nullptr);

private:
    void followAppearance();

    QWidget* headerView;
    QHBoxLayout* headerLayout;
    PreferenceGroupIcon* iconView;
    QLabel* title;
    QWidget* accessory = nullptr;
    QWidget* bodyView;
    PreferenceRowGroup* rows;
    QLabel* footer = nullptr;
};

} // namespace velmor
