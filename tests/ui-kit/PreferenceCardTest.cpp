/*
 * Checks the layout and the painting of the preference card and its parts. The fixture builds a
 * card with a chosen number of rows, sizes it and renders it once; the tests then read child
 * geometry or sample pixels. Line tests go through the row group, which keeps a line object above
 * every row and shows it only between shown rows. The icon tile, card background and dotted line
 * are also tested alone.
 */
#include "ui-kit/PreferenceCard.h"

#include "support/SimEnvironment.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/KitRendering.h"
#include "ui-kit/PreferenceDottedLine.h"
#include "ui-kit/PreferenceDottedLineShape.h"
#include "ui-kit/PreferenceGroupIcon.h"
#include "ui-kit/PreferenceRowGroup.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace velmor {
namespace {

// The fixed height keeps row positions independent of the font. The label has no parent until it
// is added to a group.
QWidget* row(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedHeight(32);
    return label;
}

class PreferenceCardTest : public test::SimTest {
protected:
    std::unique_ptr<PreferenceCard> card(int rows, std::optional<QString> footer = std::nullopt)
    {
        auto made = std::make_unique<PreferenceCard>(QStringLiteral("面板"), QStringLiteral("gearshape.fill"),
                                                     QColor(0, 122, 255), footer);
        for (int i = 0; i < rows; ++i) made->addRow(row(QStringLiteral("第 %1 行").arg(i + 1)));
        made->resize(360, made->sizeHint().height());
        // The picture is dropped; the render is here so that the children are laid out before a
        // test reads their geometry.
        test::renderView(*made, made->size());
        return made;
    }
};

TEST_F(PreferenceCardTest, LinesSeparateRowsAndSpanTheInsideOfThePadding)
{
    EXPECT_EQ(card(1)->rowGroup()->visibleLineCount(), 0);
    EXPECT_EQ(card(0)->rowGroup()->visibleLineCount(), 0);

    const std::unique_ptr<PreferenceCard> three = card(3);
    PreferenceRowGroup& group = *three->rowGroup();
    EXPECT_EQ(group.visibleLineCount(), 2);
    // The first row has a line object too, just hidden. isVisibleTo() asks about the line within
    // the group, so the card need not be on screen.
    EXPECT_FALSE(group.lineAbove(0)->isVisibleTo(&group));
    for (size_t i : {size_t(1), size_t(2)}) {
        const PreferenceDottedLine* line = group.lineAbove(i);
        // The line's own geometry is relative to the group, while the padding of 14 is measured
        // from the body, so the position is mapped first.
        const QRect inBody(line->mapTo(three->body(), QPoint(0, 0)), line->size());
        EXPECT_EQ(inBody.left(), 14);
        EXPECT_EQ(inBody.width(), three->body()->width() - 28);
        EXPECT_EQ(inBody.height(), 1);
        // Directly between the two rows.
        EXPECT_EQ(line->geometry().top(), group.rows()[i - 1]->geometry().bottom() + 1);
        EXPECT_EQ(group.rows()[i]->geometry().top(), line->geometry().bottom() + 1);
    }
}

TEST_F(PreferenceCardTest, GeneratedRowsGetALineEachButTheFirstAndHiddenRowsTakeTheirLine)
{
    PreferenceRowGroup group;
    std::vector<QWidget*> rows;
    for (int i = 0; i < 5; ++i) {
        rows.push_back(row(QString::number(i)));
        group.addRow(rows.back());
    }
    EXPECT_EQ(group.visibleLineCount(), 4);
    // Lines number one less than the shown rows: four shown leave 3 lines, and hiding row 0 as
    // well leaves three rows and 2 lines.
    rows[2]->hide();
    EXPECT_EQ(group.visibleLineCount(), 3);
    rows[0]->hide();
    EXPECT_EQ(group.visibleLineCount(), 2);
    EXPECT_FALSE(group.lineAbove(1)->isVisibleTo(&group)); // row 1 is the first shown now
    rows[0]->show();
    rows[2]->show();
    EXPECT_EQ(group.visibleLineCount(), 4);

    PreferenceRowGroup empty;
    EXPECT_EQ(empty.visibleLineCount(), 0);
    EXPECT_EQ(empty.sizeHint().height(), 0);
}

TEST_F(PreferenceCardTest, TheFooterSits8PointsBelowTheBodyInset4)
{
    const std::unique_ptr<PreferenceCard> plain = card(2);
    EXPECT_EQ(plain->footerLabel(), nullptr);
    EXPECT_EQ(plain->body()->geometry().bottom() + 1, plain->height());
    // The 1 steps past the header's last pixel and the 8 is the gap itself.
    EXPECT_EQ(plain->body()->geometry().top(), plain->header()->geometry().bottom() + 1 + 8);

    const std::unique_ptr<PreferenceCard> noted = card(2, QStringLiteral("关闭后仅在当前空间切换"));
    ASSERT_NE(noted->footerLabel(), nullptr);
    EXPECT_EQ(noted->footerLabel()->geometry().top(), noted->body()->geometry().bottom() + 1 + 8);
    // The inset lies in the label's margins, so its geometry does not show it.
    EXPECT_EQ(noted->footerLabel()->contentsMargins(), QMargins(4, 0, 4, 0));
    EXPECT_EQ(noted->footerLabel()->text(), QStringLiteral("关闭后仅在当前空间切换"));
}

TEST_F(PreferenceCardTest, TheHeaderAccessorySitsFlushAtTheTrailingEnd)
{
    std::unique_ptr<PreferenceCard> made = card(1);
    QWidget* header = made->header();
    // Centring uses integer division: a header 25 high would put the icon at 1, with the odd pixel
    // below.
    EXPECT_EQ(made->icon()->geometry(), QRect(2, (header->height() - 22) / 2, 22, 22));
    EXPECT_EQ(made->titleLabel()->geometry().left(), 2 + 22 + 7);

    auto* accessory = new QLabel(QStringLiteral("重置"));
    made->setHeaderAccessory(accessory);
    // The accessory arrives after the card was laid out, so another render is needed before its
    // position is read.
    test::renderView(*made, made->size());
    EXPECT_EQ(accessory->parentWidget(), header);
    EXPECT_EQ(accessory->geometry().right() + 1, header->width() - 2);
    // The strict comparison leaves at least 7 clear pixels between the title and the accessory.
    EXPECT_LT(made->titleLabel()->geometry().right(), accessory->geometry().left() - 7);
}

TEST_F(PreferenceCardTest, SheenAndBorderFollowTheBodyCornersAndTheSheenTakesNoClicks)
{
    const std::unique_ptr<PreferenceCard> made = card(3);
    QWidget* body = made->body();
    const QPoint inFirstRow = made->rowGroup()->rows()[0]->mapTo(body, QPoint(20, 4));
    // The hit test must find the row itself and not a layer drawn above it.
    EXPECT_EQ(body->childAt(inFirstRow), made->rowGroup()->rows()[0]);

    const QImage picture = test::renderView(*body, body->size(), 2);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(picture.width() - 1, picture.height() - 1).alpha(), 0);
    // The hairline, white at 55 % over the fill, along the straight top edge.
    const QColor edge = picture.pixelColor(picture.width() / 2, 0);
    // 55 % of 255 is about 140, so 130 leaves some room for edge blending.
    EXPECT_GT(edge.alpha(), 130);
    EXPECT_GE(edge.red(), 245);
    // The sheen brightens the top and is gone below its 14 %.
    const int high = 4, low = int(picture.height() * 0.5);
    EXPECT_GT(picture.pixelColor(picture.width() / 2, high).alpha(), picture.pixelColor(picture.width() - 30, low).alpha() + 20);
}

TEST_F(PreferenceCardTest, CardBackgroundTakesTheRadiusItIsGiven)
{
    // The widget comes back without an owner here, so the test holds and deletes it.
    std::unique_ptr<QWidget> card14(PreferenceCard::cardBackground(14));
    std::unique_ptr<QWidget> card30(PreferenceCard::cardBackground(30));
    const QImage fill14 = test::renderView(*card14, QSize(100, 100));
    const QImage fill30 = test::renderView(*card30, QSize(100, 100));
    // With a round corner, this pixel's centre is about 12 from the centre of the 14 arc, so
    // inside it, but about 34.6 from that of the 30 arc, so outside.
    EXPECT_GT(fill14.pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(fill30.pixelColor(5, 5).alpha(), 0);
    // The three layers: white 12 %, blue 1 %, black 1.5 %, one over the other.
    const QColor middle = fill30.pixelColor(50, 50);
    // What shows through is 0.88 × 0.99 × 0.985, about 0.858, which leaves an alpha near 0.142.
    EXPECT_NEAR(middle.alphaF(), 1 - (1 - 0.12) * (1 - 0.01) * (1 - 0.015), 0.01);
    EXPECT_EQ(middle, fill14.pixelColor(50, 50));
}

TEST_F(PreferenceCardTest, TheIconTileIs22PointsFromTheTintToItsSeventyTwoPercent)
{
    // An unknown symbol leaves the tile bare, so the samples below hit the gradient and no glyph.
    PreferenceGroupIcon icon(QStringLiteral("no.such.symbol"), QColor(255, 149, 0));
    EXPECT_EQ(icon.sizeHint(), QSize(22, 22));
    const QImage picture = test::renderView(icon, QSize(22, 22), 2);
    test::expectColor(picture.pixelColor(22, 0), QColor(255, 149, 0), 3);
    // At 2× the tile is 44 pixels high and row 43 is its last. 72 % of 255 rounds to 184.
    test::expectColor(picture.pixelColor(22, 43), QColor(255, 149, 0, 184), 4);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);

    // A known symbol is drawn in white over the tile.
    PreferenceGroupIcon gear(QStringLiteral("gearshape.fill"), QColor(255, 149, 0));
    const QImage withSymbol = test::renderView(gear, QSize(22, 22), 2);
    int white = 0;
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 44; ++x) white += withSymbol.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    // Only fully white pixels are counted, so blended glyph edges add nothing.
    EXPECT_GT(white, 20);
}

TEST(PreferenceDottedLineShape, DotsEvery4Point4FromTheLeftCentredOnTheMiddle)
{
    // The third dot runs from 8.8 to 10, just reaching the end; a fourth would start at 13.2,
    // outside.
    const std::vector<QRectF> ten = PreferenceDottedLineShape::dots(QRectF(0, 0, 10, 1));
    ASSERT_EQ(ten.size(), 3u);
    const double lefts[] = {0, 4.4, 8.8};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(ten[i].left(), lefts[i], 1e-9);
        EXPECT_DOUBLE_EQ(ten[i].width(), 1.2);
        EXPECT_NEAR(ten[i].center().y(), 0.5, 1e-9);
    }
    EXPECT_TRUE(PreferenceDottedLineShape::dots(QRectF(0, 0, 0, 1)).empty());
    EXPECT_TRUE(PreferenceDottedLineShape::path(QRectF(0, 0, -3, 1)).isEmpty());
    EXPECT_EQ(PreferenceDottedLineShape::dots(QRectF(0, 0, 8.8, 1)).size(), 2u); // 8.8 is not inside
    // Wide lines keep their pitch: the 228th dot starts at 227 pitches.
    EXPECT_NEAR(PreferenceDottedLineShape::dots(QRectF(0, 0, 1000, 1)).back().left(), 227 * 4.4, 1e-9);
}

} // namespace
} // namespace velmor
