/*
 * Checks that appFont gives a font that is complete in itself. Set on a widget, it leaves nothing
 * of the parent's font behind; asked for as a value, it turns the size and design into a pixel
 * size and a face.
 */
#include "ui-kit/AppFont.h"

#include "support/SimEnvironment.h"

#include <QFontInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmor {
namespace {

class AppFontTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureQtApplication(); }
};

TEST_F(AppFontTest, ReplacesEveryAttributeTheViewWouldInherit)
{
    QWidget parent;
    QFont inherited(QStringLiteral("DejaVu Serif"));
    inherited.setItalic(true);
    inherited.setUnderline(true);
    inherited.setPointSize(40);
    parent.setFont(inherited);
    // Until it gets a font of its own, the child takes the parent's.
    QWidget* child = new QWidget(&parent);

    appFont(*child, 18, QFont::DemiBold);

    const QFont font = child->font();
    EXPECT_EQ(font.families().value(0), QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    // Comparing whole fonts also covers the size, which must have gone from the inherited 40 to
    // 18.
    EXPECT_EQ(font, appFont(18, QFont::DemiBold));
}

TEST_F(AppFontTest, SizeIsInPointsOfTheScreenAndDesignPicksTheFace)
{
    // One of our points is one device-independent pixel.
    EXPECT_NEAR(QFontInfo(appFont(22, QFont::Normal)).pixelSize(), 22, 1);
    // QFontInfo reports the font actually matched, so one pixel of difference is allowed.
    EXPECT_NEAR(QFontInfo(appFont(15, QFont::Normal)).pixelSize(), 15, 1);
    EXPECT_EQ(appFont(12, QFont::Medium, screens::FontDesign::monospaced).families().value(0),
              QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(appFont(12, QFont::Medium, screens::FontDesign::serif).families().value(0), QStringLiteral("DejaVu Serif"));
    // Chinese titles find a face in every design.
    EXPECT_TRUE(appFont(12, QFont::Medium, screens::FontDesign::serif).families().contains(QStringLiteral("WenQuanYi Micro Hei")));
}

} // namespace
} // namespace velmor
