/*
 * Holds PictureLabel, which draws from a kept picture, to the exact pixels of a QLabel. Each case
 * sets up one of both through the same function, places them alike in separate windows and
 * compares the two renders. The first test covers kinds of content at two scales; the second
 * changes a label after its picture exists, so that a stale picture would show.
 */
#include "ui-kit/PictureLabel.h"

#include "KitRendering.h"
#include "support/SimEnvironment.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace velmor {
namespace {

// A plain label and a picture label, set up alike, side by side in windows of their own.
struct LabelPair {
    // The windows are declared before the labels because members are initialised in that order and
    // each label takes its window as parent. The windows then delete the labels.
    QWidget plainWindow;
    QWidget pictureWindow;
    QLabel* plain = new QLabel(&plainWindow);
    PictureLabel* picture = new PictureLabel(&pictureWindow);

    explicit LabelPair(const std::function<void(QLabel&)>& setUp)
    {
        // Without this each window would fill its own background; now the renders hold just what
        // the label draws.
        for (QWidget* window : {&plainWindow, &pictureWindow}) window->setAttribute(Qt::WA_TranslucentBackground);
        each(setUp);
    }
    // Changes reach both labels through QLabel&, so a non-virtual setter declared again in
    // PictureLabel would not be the one called.
    void each(const std::function<void(QLabel&)>& change)
    {
        change(*plain);
        change(*picture);
    }
    // Reads the parent's size, so the window must be resized first. A 180 by 70 window gives a
    // label of 174 by 60.
    static void place(QLabel& label) { label.setGeometry(3, 5, label.parentWidget()->width() - 6, label.parentWidget()->height() - 10); }
};

// Any pixel unlike the first: the view drew something.
bool drawsAnything(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return true;
    return false;
}

struct LabelCase {
    const char* what;
    // Runs twice for each pair, once per label, so it must not depend on being called a single
    // time.
    std::function<void(QLabel&)> setUp;
};

const QString kLong = QStringLiteral("A description long enough to wrap onto a second and a third line in the row");

const LabelCase kCases[] = {
    {"one line", [](QLabel& l) { l.setText(QStringLiteral("Launch at login")); }},
    {"wrapped", [](QLabel& l) { l.setText(kLong); l.setWordWrap(true); }},
    {"right to left", [](QLabel& l) { l.setText(QStringLiteral("تشغيل عند تسجيل الدخول")); l.setLayoutDirection(Qt::RightToLeft); }},
    {"right aligned with margin and indent",
     [](QLabel& l) { l.setText(QStringLiteral("1.3")); l.setAlignment(Qt::AlignRight | Qt::AlignBottom); l.setMargin(2); l.setIndent(6); }},
    {"disabled", [](QLabel& l) { l.setText(QStringLiteral("Dimmed")); l.setEnabled(false); }},
    {"coloured bold", [](QLabel& l) {
         l.setText(QStringLiteral("启动时打开"));
         QFont font = l.font();
         font.setBold(true);
         font.setPointSizeF(15);
         l.setFont(font);
         QPalette palette = l.palette();
         palette.setColor(QPalette::WindowText, QColor(20, 120, 240, 200));
         l.setPalette(palette);
     }},
    {"rich text draws as a plain label does", [](QLabel& l) { l.setText(QStringLiteral("<b>bold</b> and <a href=\"x\">link</a>")); }},
};

// Drawn from its picture, a label shows exactly what the plain label shows, at 1× and 2×.
TEST(PictureLabelTest, ShowsExactlyWhatAPlainLabelShows)
{
    // These tests have no fixture to start Qt, and a QWidget cannot be built before the
    // application object exists.
    test::ensureQtApplication();
    for (const LabelCase& c : kCases) {
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale));
            // A new pair for each scale, so that the picture made at 1× cannot serve or disturb
            // the 2× render.
            LabelPair pair(c.setUp);
            pair.each([](QLabel& l) { l.parentWidget()->resize(180, 70); LabelPair::place(l); });
            const QImage plain = test::renderView(pair.plainWindow, QSize(180, 70), scale);
            // Two blank pictures would also be equal, so the plain label must first be seen to
            // draw.
            ASSERT_TRUE(drawsAnything(plain));
            EXPECT_EQ(test::renderView(pair.pictureWindow, QSize(180, 70), scale), plain);
        }
    }
}

// After any change to what it draws from, the label's next frame is the plain label's.
TEST(PictureLabelTest, AChangeIsDrawnAtTheNextFrame)
{
    test::ensureQtApplication();
    // Each change starts again from the same wrapped text. The last one touches only the parent,
    // so the label must also notice a state it inherits.
    const std::pair<const char*, std::function<void(QLabel&)>> changes[] = {
        {"text", [](QLabel& l) { l.setText(QStringLiteral("Another text")); }},
        {"font", [](QLabel& l) { QFont f = l.font(); f.setPointSizeF(f.pointSizeF() + 3); l.setFont(f); }},
        {"colour", [](QLabel& l) { QPalette p = l.palette(); p.setColor(QPalette::WindowText, Qt::red); l.setPalette(p); }},
        {"size", [](QLabel& l) { l.resize(l.width() - 60, l.height()); }},
        {"alignment", [](QLabel& l) { l.setAlignment(Qt::AlignCenter); }},
        {"wrapping", [](QLabel& l) { l.setWordWrap(false); }},
        {"direction", [](QLabel& l) { l.setLayoutDirection(Qt::RightToLeft); }},
        {"enabled", [](QLabel& l) { l.setEnabled(false); }},
        {"parent disabled", [](QLabel& l) { l.parentWidget()->setEnabled(false); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        LabelPair pair([](QLabel& l) { l.setText(kLong); l.setWordWrap(true); });
        pair.each([](QLabel& l) { l.parentWidget()->resize(200, 80); LabelPair::place(l); });
        // This render has to come before the change: otherwise the first picture would already
        // include it, and a missed update could not be told from a correct one.
        ASSERT_TRUE(drawsAnything(test::renderView(pair.pictureWindow, QSize(200, 80)))); // the picture is made
        pair.each(change);
        EXPECT_EQ(test::renderView(pair.pictureWindow, QSize(200, 80)), test::renderView(pair.plainWindow, QSize(200, 80)));
    }
}

} // namespace
} // namespace velmor
