/*
 * Checks the renderer's maths and the pictures it draws. The plain tests cover the grid, its
 * vertices and indices, the uniforms and the cell hash; the frame tests prepare a renderer from a
 * made snapshot, draw it at chosen times and compare pixels, or call the vertex and fragment
 * stages directly. Time -1 stands for the static frame, and times past the duration are clamped to
 * it. Views and grids count y upwards in points, while images count rows downwards, so the helpers
 * convert between the two.
 */
#include "switcher-views/SwitcherShatterRenderer.h"

#include "switcher-views/CloseEffectTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace velmor {
namespace {

using Mode = SwitcherShatterRenderer::Mode;
using R = SwitcherShatterRenderer;
using test::EffectGeometry;

// Both effects in all three directions; a frame test that loops over this list covers six modes.
const std::vector<Mode> kAllModes = {
    Mode::shatter(SwitcherCloseDirection::topLeft), Mode::shatter(SwitcherCloseDirection::left),
    Mode::shatter(SwitcherCloseDirection::bottomLeft), Mode::wipe(SwitcherCloseDirection::topLeft),
    Mode::wipe(SwitcherCloseDirection::left), Mode::wipe(SwitcherCloseDirection::bottomLeft)};

QString describe(Mode mode)
{
    return (mode.effect == Mode::Effect::wipe ? QStringLiteral("wipe ") : QStringLiteral("shatter ")) +
           rawValue(mode.direction);
}

// The panel's geometry for a mode, as the player lays it out.
EffectGeometry geometryFor(Mode mode, double width, double height)
{
    // The three last numbers are the room right of, above and below the card; on the left it is
    // 30. A wipe erases in place and needs only the 30-point margin, while shattered pieces need
    // space on the side they fly to.
    if (mode.effect == Mode::Effect::wipe) return EffectGeometry::of(width, height, 30, 30, 30);
    switch (mode.direction) {
    // Pieces fall when the card vanishes towards its top left, so the deep room is below;
    // bottomLeft mirrors this.
    case SwitcherCloseDirection::topLeft: return EffectGeometry::of(width, height, 150, 30, 150);
    // Sideways flight spreads less, so both sides get 110.
    case SwitcherCloseDirection::left: return EffectGeometry::of(width, height, 150, 110, 110);
    case SwitcherCloseDirection::bottomLeft: return EffectGeometry::of(width, height, 150, 150, 30);
    }
    return {};
}

// The drawable's pixels over a rectangle of the view (points, y up) at a scale.
QRect pixelRect(const EffectGeometry& g, const QRectF& r, double scale)
{
    // Turns y over, since the view counts from the bottom and the image from the top. A grid 285
    // points high at y 80 in a view of 445 starts 445 - 80 - 285 = 80 points down, which is row
    // 160 at 2x.
    return QRect(int(std::lround(r.x() * scale)), int(std::lround((g.viewSize.height() - r.y() - r.height()) * scale)),
                 int(std::lround(r.width() * scale)), int(std::lround(r.height() * scale)));
}

long long alphaSum(const QImage& image)
{
    // Summed as 64 bits, as a picture holds up to 255 per pixel.
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
}

bool isClear(const QImage& image)
{
    // Compares the whole pixel value, not just its alpha. An image without pixels counts as clear.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0) return false;
    return true;
}

// --- Preparation maths ---

TEST(SwitcherShatterRendererTest, GridHasAboutOneCellPerEightPointsAndAtLeastOne)
{
    struct Case {
        double width;
        int cols;
    };
    // The count is the width over 8, rounded, and at least 1. Halves go up: 12 / 8 = 1.5 gives 2
    // and 20 / 8 = 2.5 gives 3, while 11.9 / 8 = 1.49 stays at 1.
    for (const Case& c : std::vector<Case>{{0.5, 1}, {3.9, 1}, {4, 1}, {11.9, 1}, {12, 2}, {20, 3}, {304, 38}, {285, 36}}) {
        SCOPED_TRACE(c.width);
        const R::Grid grid = R::gridFor(QRectF(10, 20, c.width, c.width));
        EXPECT_EQ(grid.cols, c.cols);
        EXPECT_EQ(grid.rows, c.cols);
        // Cells stretch to fill the rectangle exactly instead of staying at 8 points: 285 over 36
        // cells is about 7.92 each.
        EXPECT_FLOAT_EQ(grid.cellWidth, float(c.width) / float(c.cols));
        EXPECT_EQ(grid.origin, (R::Float2{10, 20}));
    }
}

TEST(SwitcherShatterRendererTest, GridCellsTileTheRectangleWithRowZeroTakingTheSnapshotsBottom)
{
    const R::Grid grid = R::gridFor(QRectF(0, 80, 24, 16));
    ASSERT_EQ(grid.cols, 3);
    ASSERT_EQ(grid.rows, 2);
    const std::vector<R::Vertex> vertices = R::makeGrid(grid);
    const std::vector<uint32_t> indices = R::makeIndices(grid);
    // 3 × 2 cells with four vertices each make 24, and two triangles of three indices each make
    // 36. Cells share no vertices, so each can move by itself.
    ASSERT_EQ(vertices.size(), 24u);
    ASSERT_EQ(indices.size(), 36u);
    // Column-major: cell 1 is column 0, row 1 (the top row).
    const R::Vertex* cell = &vertices[4];
    // Row 1 starts at y 80 + 8 = 88. Texture v runs the other way, from the top, so the cell's
    // lower edge is at 1 - 8 / 16 = 0.5 and its upper edge at 0.
    EXPECT_EQ(cell[0], (R::Vertex{{0, 88}, {0, 0.5f}, {4, 92}, 0, 1}));  // A: bottom left
    EXPECT_EQ(cell[1], (R::Vertex{{8, 88}, {1.f / 3, 0.5f}, {4, 92}, 0, 1}));
    EXPECT_EQ(cell[2], (R::Vertex{{8, 96}, {1.f / 3, 0}, {4, 92}, 0, 1})); // C: top right
    EXPECT_EQ(cell[3], (R::Vertex{{0, 96}, {0, 0}, {4, 92}, 0, 1}));
    // Both triangles, A-B-C and A-C-D, start at the cell's first vertex, which is 4 for cell 1.
    EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 6, indices.begin() + 12), (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
}

TEST(SwitcherShatterRendererTest, UniformsAsTabled)
{
    // A particles panel for a 244 × 225 card going left: 110 points above and below.
    const EffectGeometry g = EffectGeometry::of(244, 225, 150, 110, 110);
    const R::Grid grid = R::gridFor(g.gridRect);
    const R::Uniforms u = R::makeUniforms(g.gridRect, g.cardRect, g.viewSize, grid,
                                          Mode::wipe(SwitcherCloseDirection::bottomLeft), 0.7);
    // Column by column: x from 0 to 424 points maps to -1 to 1, and y from 0 to 445 likewise. The
    // width is 30 + 244 + 150, the height 110 + 225 + 110.
    const std::array<float, 16> projection = {2.f / 424, 0, 0, 0, 0, 2.f / 445, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    EXPECT_EQ(u.projection, projection);
    // Fresh uniforms describe the static frame until a frame sets a time.
    EXPECT_EQ(u.time, -1);
    EXPECT_EQ(u.cols, 38);
    EXPECT_EQ(u.rows, 36);
    // Margins and card are measured in cells: 30 points at 8 per column are 3.75 columns, and the
    // card's 244 are 30.5. Rows are slightly lower than 8 points, so their figures are computed
    // separately.
    EXPECT_FLOAT_EQ(u.padCols, 30.f / (304.f / 38));
    EXPECT_FLOAT_EQ(u.cardCols, 244.f / (304.f / 38));
    EXPECT_FLOAT_EQ(u.padRows, 30.f / (285.f / 36));
    EXPECT_FLOAT_EQ(u.cardRows, 225.f / (285.f / 36));
    EXPECT_EQ(u.directionKind, 2);
    EXPECT_EQ(u.effectKind, 1);
    // The animation lasts one and a half times the duration passed in: 0.7 becomes 1.05, and 0.5
    // would become 0.75.
    EXPECT_FLOAT_EQ(u.animDuration, 1.05f);
    EXPECT_FLOAT_EQ(u.wipeBandU, 0.22f);
    EXPECT_FLOAT_EQ(u.cardU0, 30.f / 304);
    EXPECT_FLOAT_EQ(u.cardV0, 30.f / 285);
    // The far edge of the card is 30 + 244 = 274 of the grid's 304 points.
    EXPECT_FLOAT_EQ(u.cardU1, 274.f / 304);
    EXPECT_FLOAT_EQ(u.cardV1, 255.f / 285);
    // The margins above and below are equal, so the card's v range is the same whether v is
    // counted from the top or from the bottom.
    EXPECT_FLOAT_EQ(u.cardV1, 1 - u.cardV0);
    EXPECT_FLOAT_EQ(u.cardAspect, 225.f / 244);
    EXPECT_EQ(R::makeUniforms(g.gridRect, g.cardRect, g.viewSize, grid, Mode::shatter(SwitcherCloseDirection::topLeft), 0.5)
                  .effectKind,
              0);
}

// --- Frames ---

class SwitcherShatterFrameTest : public test::SimTest {};

// The static frame stands in for the snapshot, so it must not differ by a pixel, and the
// snapshot's transparent margin (the card's shadow room) must stay transparent.
TEST_F(SwitcherShatterFrameTest, StaticFrameIsTheSnapshotPixelForPixelInEveryMode)
{
    for (double scale : {1.0, 2.0}) {
        const QImage snapshot = test::closeSnapshot(244, 225, scale);
        for (Mode mode : kAllModes) {
            SCOPED_TRACE((describe(mode) + QStringLiteral(" at %1x").arg(scale)).toStdString());
            const EffectGeometry g = geometryFor(mode, 244, 225);
            auto renderer = test::prepareRenderer(env, snapshot, mode, g, scale);
            ASSERT_TRUE(renderer);
            const QImage frame = test::frameAt(*renderer, -1);
            ASSERT_EQ(frame.size(), QSize(int(g.viewSize.width() * scale), int(g.viewSize.height() * scale)));
            const QRect grid = pixelRect(g, g.gridRect, scale);
            EXPECT_EQ(frame.copy(grid), snapshot);
            // A copy of the frame with the grid's area zeroed leaves only what lies outside the
            // snapshot, which must be empty.
            QImage outside = frame.copy();
            // QRect's bottom() is the last row inside the rectangle, hence <=; a pixel takes 4
            // bytes.
            for (int y = grid.top(); y <= grid.bottom(); ++y)
                std::memset(outside.scanLine(y) + grid.left() * 4, 0, size_t(grid.width()) * 4);
            EXPECT_TRUE(isClear(outside));
        }
    }
}

// Read literally (the vertex alpha as the fragment's alpha), the wipe would paint the transparent
// margin opaque black; every fragment is the premultiplied sample times the alpha.
TEST_F(SwitcherShatterFrameTest, TransparentMarginStaysTransparentWhileAnimating)
{
    const QImage snapshot = test::closeSnapshot(120, 90, 2);
    for (Mode mode : kAllModes) {
        SCOPED_TRACE(describe(mode).toStdString());
        const EffectGeometry g = geometryFor(mode, 120, 90);
        auto renderer = test::prepareRenderer(env, snapshot, mode, g, 2);
        ASSERT_TRUE(renderer);
        for (float t : {0.0f, 0.2f, 0.4f, 0.6f}) {
            SCOPED_TRACE(t);
            const QImage frame = test::frameAt(*renderer, t);
            if (mode.effect == Mode::Effect::wipe) {
                // The cells stay in place: only the card may show.
                QImage margin = frame.copy();
                const QRect card = pixelRect(g, g.cardRect, 2);
                for (int y = card.top(); y <= card.bottom(); ++y)
                    std::memset(margin.scanLine(y) + card.left() * 4, 0, size_t(card.width()) * 4);
                EXPECT_TRUE(isClear(margin));
            } else {
                // Pieces shrink and fade; margin cells add nothing.
                EXPECT_LE(alphaSum(frame), alphaSum(snapshot));
            }
        }
    }
}

TEST_F(SwitcherShatterFrameTest, AtTheDurationEverythingIsGoneAndLaterTimesAreClamped)
{
    const QImage snapshot = test::closeSnapshot(100, 80, 2);
    for (Mode mode : kAllModes) {
        SCOPED_TRACE(describe(mode).toStdString());
        const EffectGeometry g = geometryFor(mode, 100, 80);
        auto renderer = test::prepareRenderer(env, snapshot, mode, g, 2);
        ASSERT_TRUE(renderer);
        const float duration = float(renderer->animationDuration);
        EXPECT_FLOAT_EQ(duration, 0.75f);

        const QImage midway = test::frameAt(*renderer, duration / 2);
        // Makes sure there was something to vanish; a renderer that drew nothing would pass the
        // clear checks below.
        EXPECT_FALSE(isClear(midway));
        EXPECT_TRUE(isClear(test::frameAt(*renderer, duration)));
        if (mode.effect == Mode::Effect::shatter) {
            // The uniforms still hold the time of the frame just drawn, the full duration.
            // Checking the vertex alphas shows that the pieces have really faded out, not merely
            // left the view or been rounded away.
            for (const R::Vertex& v : renderer->vertexBuffer.as<R::Vertex>())
                ASSERT_LE(R::vertexStage(v, renderer->uniforms).alpha, 1e-6f);
        }
        EXPECT_TRUE(isClear(test::frameAt(*renderer, 10)));
        // The clamped time is stored, not the 10 that was asked for.
        EXPECT_EQ(renderer->uniforms.time, duration);

        // The uniform buffer carries the frame's values.
        R::Uniforms written;
        std::memcpy(&written, renderer->uniformBuffer.contents(), sizeof written);
        EXPECT_EQ(written, renderer->uniforms);
    }
}

// Where each piece's centre goes: the average of its four moved corners, less its centre.
std::vector<R::Float2> displacements(const SwitcherShatterRenderer& renderer, float time)
{
    // Works on a copy, so the renderer's own time stays as it was.
    R::Uniforms u = renderer.uniforms;
    u.time = time;
    // The projection's first entry is 2 / width, so 2 divided by it gives the view's width back: 2
    // / (2 / 424) = 424.
    const float width = 2 / u.projection[0];
    const float height = 2 / u.projection[5];
    std::vector<R::Float2> out;
    const auto vertices = renderer.vertexBuffer.as<R::Vertex>();
    for (size_t cell = 0; cell + 3 < vertices.size(); cell += 4) {
        float x = 0, y = 0;
        bool moving = false;
        for (size_t i = cell; i < cell + 4; ++i) {
            const R::VertexOut o = R::vertexStage(vertices[i], u);
            // Brings the corner from -1..1 back to points and adds a quarter of it, so four
            // corners sum to their average. In a view 424 wide, a corner at 0 is at 212 and adds
            // 53.
            x += (o.position[0] + 1) / 2 * width / 4;
            y += (o.position[1] + 1) / 2 * height / 4;
            moving = moving || o.alpha < 1;
        }
        // Pieces still at full alpha have not set off and would report no movement, so they are
        // left out.
        if (moving) out.push_back({x - vertices[cell].cellCenter.x, y - vertices[cell].cellCenter.y});
    }
    return out;
}

TEST_F(SwitcherShatterFrameTest, PiecesFlyRightwardsAwayFromTheVanishingCorner)
{
    const QImage snapshot = test::closeSnapshot(160, 120, 1);
    struct Case {
        SwitcherCloseDirection direction;
        bool down; // where y must go: down (topLeft), up (bottomLeft) or never down (left)
        bool up;
    };
    for (const Case& c : std::vector<Case>{{SwitcherCloseDirection::topLeft, true, false},
                                           {SwitcherCloseDirection::left, false, false},
                                           {SwitcherCloseDirection::bottomLeft, false, true}}) {
        SCOPED_TRACE(rawValue(c.direction).toStdString());
        const Mode mode = Mode::shatter(c.direction);
        auto renderer = test::prepareRenderer(env, snapshot, mode, geometryFor(mode, 160, 120), 1);
        ASSERT_TRUE(renderer);
        for (float t : {0.1f, 0.375f, 0.7f}) {
            const std::vector<R::Float2> moved = displacements(*renderer, t);
            // Without this, a time at which no piece had set off would pass the loop below
            // unchecked.
            ASSERT_FALSE(moved.empty());
            for (const R::Float2& d : moved) {
                ASSERT_GT(d.x, 0);
                // y points up here, so falling is negative. The small allowance for the sideways
                // case covers float error from the way through the projection and back.
                if (c.down) ASSERT_LT(d.y, 0);
                else if (c.up) ASSERT_GT(d.y, 0);
                else ASSERT_GE(d.y, -1e-4f);
            }
        }
    }
}

// Cells the band has passed are skipped and cells ahead of it copied without its arithmetic: every
// frame must still be each snapshot pixel times the band's alpha at that pixel's centre.
TEST_F(SwitcherShatterFrameTest, AWipeFrameIsEachSnapshotPixelTimesTheBandAtItsCentre)
{
    for (double scale : {1.0, 2.0}) {
        const QImage snapshot = test::closeSnapshot(120, 90, scale);
        for (SwitcherCloseDirection direction :
             {SwitcherCloseDirection::topLeft, SwitcherCloseDirection::left, SwitcherCloseDirection::bottomLeft}) {
            const Mode mode = Mode::wipe(direction);
            const EffectGeometry g = geometryFor(mode, 120, 90);
            auto renderer = test::prepareRenderer(env, snapshot, mode, g, scale);
            ASSERT_TRUE(renderer);
            const QRect grid = pixelRect(g, g.gridRect, scale);
            // Eleven steps from the start to the full duration, so frames before, during and after
            // the band's passage are compared.
            for (int step = 0; step <= 10; ++step) {
                const float t = float(renderer->animationDuration) * float(step) / 10;
                SCOPED_TRACE((describe(mode) + QStringLiteral(" at %1x, t %2").arg(scale).arg(t)).toStdString());
                const QImage frame = test::frameAt(*renderer, t);
                int worst = 0;
                for (int y = 0; y < frame.height(); ++y)
                    for (int x = 0; x < frame.width(); ++x) {
                        // Outside the grid the frame must be empty.
                        QRgb want = 0;
                        if (grid.contains(x, y)) {
                            // The half moves from the pixel's corner to its centre: the first
                            // column of a snapshot 180 pixels wide is sampled at 0.5 / 180. Rows
                            // need no turning over, as v and image rows both run downwards.
                            const R::Float2 centre{float((x - grid.left() + 0.5) / snapshot.width()),
                                                   float((y - grid.top() + 0.5) / snapshot.height())};
                            // Uses the time that drawing the frame above left in the uniforms, so
                            // the frame has to be drawn first. The 1 is the vertex alpha, which
                            // takes nothing away here.
                            const float a = R::fragmentAlpha(centre, 1, renderer->uniforms);
                            // Alpha is rounded to 8 bits before it is applied: 0.5 becomes 128,
                            // and a channel of 200 then becomes 200 × 128 / 255, rounded to 100.
                            const int alpha8 = int(a * 255 + 0.5f);
                            const QRgb texel = snapshot.pixel(x - grid.left(), y - grid.top());
                            auto times = [&](int c) { return int(std::lround(c * alpha8 / 255.0)); };
                            want = qRgba(times(qRed(texel)), times(qGreen(texel)), times(qBlue(texel)), times(qAlpha(texel)));
                        }
                        const QRgb got = frame.pixel(x, y);
                        worst = std::max({worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                          std::abs(qBlue(got) - qBlue(want)), std::abs(qAlpha(got) - qAlpha(want))});
                    }
                // One level per channel is allowed for rounding.
                EXPECT_LE(worst, 1);
            }
        }
    }
}

TEST_F(SwitcherShatterFrameTest, TopLeftWipeFrontRunsAtFortyFiveDegreesOnACardTwiceAsHighAsWide)
{
    const Mode mode = Mode::wipe(SwitcherCloseDirection::topLeft);
    const EffectGeometry g = geometryFor(mode, 100, 200);
    auto renderer = test::prepareRenderer(env, test::closeSnapshot(100, 200, 1), mode, g, 1);
    ASSERT_TRUE(renderer);
    R::Uniforms u = renderer->uniforms;
    // The time is set on a copy and the fragment stage called directly, so no frame is drawn.
    u.time = 0.3f;
    // A point of the card, x from its left edge and y down from its top edge, in points.
    auto alphaAt = [&](double x, double y) {
        // The grid is 160 × 260 points with the card 30 in from its edges: x 10 becomes 40 / 160 =
        // 0.25.
        const R::Float2 tex{float((30 + x) / g.gridRect.width()), float((30 + y) / g.gridRect.height())};
        return R::fragmentAlpha(tex, 1, u);
    };
    bool crossesTheBand = false;
    for (double y = 20; y <= 180; y += 20) {
        for (double x = 10; x <= 90; x += 5) {
            const float a = alphaAt(x, y);
            // Where the band has passed, or not yet come, all alphas are equal and the comparison
            // below proves nothing, so some point must lie inside the band.
            crossesTheBand = crossesTheBand || (a > 0 && a < 1);
            // One point right and one point up lies on the same line of the sweep.
            EXPECT_NEAR(alphaAt(x + 7, y - 7), a, 1e-4) << x << "," << y;
        }
    }
    EXPECT_TRUE(crossesTheBand);
    EXPECT_LT(alphaAt(10, 20), alphaAt(90, 180)); // erased from the top-left corner first
}

TEST(SwitcherShatterRendererTest, CellRandomnessIsFixedPerCellAndDiffersBetweenCells)
{
    // The hash is a pure function of its seed, so these statistics come out the same on each run.
    // 400 even draws would average 0.5 with a deviation of about 0.014, well inside the allowed
    // 0.06.
    std::set<float> values;
    double sum = 0;
    for (int col = 0; col < 20; ++col) {
        for (int row = 0; row < 20; ++row) {
            const R::Float2 seed{float(col) + 3.7f, float(row) + 3.7f};
            const float h = R::hash21(seed);
            ASSERT_GE(h, 0);
            ASSERT_LT(h, 1);
            ASSERT_EQ(R::hash21(seed), h);
            values.insert(h);
            sum += h;
        }
    }
    EXPECT_GT(values.size(), 390u);
    EXPECT_NEAR(sum / 400, 0.5, 0.06);
}

TEST_F(SwitcherShatterFrameTest, TheSameTimeDrawsTheSamePicture)
{
    const QImage snapshot = test::closeSnapshot(100, 80, 2);
    const Mode mode = Mode::shatter(SwitcherCloseDirection::left);
    auto first = test::prepareRenderer(env, snapshot, mode, geometryFor(mode, 100, 80), 2);
    auto second = test::prepareRenderer(env, snapshot, mode, geometryFor(mode, 100, 80), 2);
    ASSERT_TRUE(first && second);
    const QImage a = test::frameAt(*first, 0.3f);
    // Drawing another time in between shows that a frame depends on its time alone, not on the
    // frame drawn before it.
    test::frameAt(*first, 0.5f);
    EXPECT_EQ(test::frameAt(*first, 0.3f), a);
    // A second renderer made from the same inputs matches too, so nothing random is chosen during
    // preparation.
    EXPECT_EQ(test::frameAt(*second, 0.3f), a);
}

} // namespace
} // namespace velmor
