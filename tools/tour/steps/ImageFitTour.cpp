// The five fit modes side by side: an ordinary window, one whose capture has transparent margins and
// a sliver of a window, each captured at the size its card asks for and fitted to the card canvas.

#include "platform/defaults/Defaults.h"
#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/Constants.h"
#include "thumbnails/ImageFit.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QPainter>
#include <QWidget>

namespace velmor::tour {

namespace {

// Renders every sample window's simulated capture once per fit mode, fits it to a card and paints
// the results as a grid, samples down and modes across. The view's constructor does all the
// capturing and fitting and keeps the images; painting only reads them back, in the order of the
// sample and mode tables. The step at the end builds the view and saves it as one picture.
constexpr double kThumbHeight = 140;
// Goes to both the capture request and the fit, so the two work at the same scale.
constexpr double kScale = 2;
constexpr int kLabelWidth = 150;
constexpr int kHeaderHeight = 28;
constexpr int kGap = 12;

struct Sample {
    QString label;
    uint32_t wid;
    QSizeF points; // the window's size
    int margin;    // transparent border of its capture, in pixels
};

const Sample kSamples[] = {
    {QStringLiteral("1200×800 pt"), 101, QSizeF(1200, 800), 0},
    {QStringLiteral("900×600 pt, margins"), 202, QSizeF(900, 600), 36},
    {QStringLiteral("40×900 pt sliver"), 303, QSizeF(40, 900), 0},
};

// The strings are the mode arguments and also the column headings. The fixed size and the paint
// loops use literal counts of five modes and three samples, so a new entry in either table needs
// those changed too.
const QString kModes[] = {QStringLiteral("fill"), QStringLiteral("contain"), QStringLiteral("cover"),
                          QStringLiteral("none"), QStringLiteral("scale-down")};

// Wraps a sample as window info for fitThumbnail: its id, and bounds at the origin with the
// sample's size in points.
AXWindowInfo cardOf(const Sample& s)
{
    AXWindowInfo card;
    card.windowID = s.wid;
    card.cgWindowInfo = platform::ValueDict{
        {windowserver::kCGWindowBounds,
         platform::Value(platform::ValueDict{{windowserver::kCGWindowBoundsX, platform::Value(0.0)},
                                             {windowserver::kCGWindowBoundsY, platform::Value(0.0)},
                                             {windowserver::kCGWindowBoundsWidth, platform::Value(s.points.width())},
                                             {windowserver::kCGWindowBoundsHeight, platform::Value(s.points.height())}})}};
    return card;
}

// Each sample captured and fitted in each mode, drawn as cards on a dark backdrop.
class FitModesView : public QWidget {
public:
    FitModesView()
    {
        for (const Sample& s : kSamples) {
            std::vector<QImage> row;
            for (const QString& mode : kModes) {
                // The requested size depends on the mode, so each cell gets a capture of its own
                // instead of one shared by the row.
                const PixelSize request = capturePixelSize(kScale, s.points.width(), s.points.height(), kThumbHeight, mode);
                const QImage shot = sim::WindowRenderer::render(s.wid, QSize(request.width, request.height),
                                                                {.transparentMargin = s.margin});
                row.push_back(fitThumbnail(shot, cardOf(s), kThumbHeight, kScale, mode));
            }
            cards.push_back(std::move(row));
        }
        const int cardWidth = int(thumbnailCanvasWidth);
        // Each column takes a card and one gap after the label column, and one gap closes the row.
        // The height adds up the same way: 28 + 3 × (140 + 12) + 12 = 496.
        setFixedSize(kLabelWidth + 5 * (cardWidth + kGap) + kGap,
                     kHeaderHeight + 3 * (int(kThumbHeight) + kGap) + kGap);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x20, 0x22, 0x28));
        p.setPen(QColor(0xE8, 0xE8, 0xEC));
        const int cardWidth = int(thumbnailCanvasWidth);
        const int cardHeight = int(kThumbHeight);
        for (int m = 0; m < 5; ++m)
            p.drawText(QRect(kLabelWidth + m * (cardWidth + kGap), 0, cardWidth, kHeaderHeight), Qt::AlignCenter,
                       kModes[m]);
        for (int r = 0; r < 3; ++r) {
            const int y = kHeaderHeight + r * (cardHeight + kGap);
            // The label starts at 8 and is 138 wide, so it ends 4 before the first card at 150.
            p.drawText(QRect(8, y, kLabelWidth - 12, cardHeight), Qt::AlignVCenter | Qt::AlignLeft, kSamples[r].label);
            for (int m = 0; m < 5; ++m) {
                const QRect card(kLabelWidth + m * (cardWidth + kGap), y, cardWidth, cardHeight);
                // A checkerboard shows what the fit left transparent.
                for (int cy = 0; cy < cardHeight; cy += 10)
                    for (int cx = 0; cx < cardWidth; cx += 10)
                        p.fillRect(QRect(card.x() + cx, card.y() + cy, 10, 10).intersected(card),
                                   ((cx + cy) / 10) % 2 ? QColor(0x44, 0x46, 0x4E) : QColor(0x34, 0x36, 0x3E));
                // The image is scaled into the card's rectangle, so its pixel size need not match
                // the card's. It goes over the checkerboard and under the frame.
                p.drawImage(QRectF(card), cards[size_t(r)][size_t(m)]);
                p.setPen(QColor(0x70, 0x72, 0x7A));
                // A one-pixel pen draws the right and bottom lines just past the rectangle, so it
                // is shrunk by one to keep the frame on the card.
                p.drawRect(card.adjusted(0, 0, -1, -1));
                // The next row's label is drawn with whatever pen is left, so the text colour is
                // restored.
                p.setPen(QColor(0xE8, 0xE8, 0xEC));
            }
        }
    }

private:
    // Indexed by sample, then by mode.
    std::vector<std::vector<QImage>> cards;
};

const TourStepRegistrar fitModesStep(300, QStringLiteral("thumbnail-fit-modes"), [](TourContext& tour) {
    FitModesView view;
    tour.saveScreenshot(view, QStringLiteral("thumbnail-fit-modes"));
});

} // namespace

} // namespace velmor::tour
