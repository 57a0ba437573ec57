/*
 * Drives the hot key field from click to callback. The fixture hosts it in a panel on a simulated
 * desktop, sends mouse clicks straight to the widget and feeds key chords through the simulated
 * event stream. Outcomes are read from the field's text, colours and geometry, and from the
 * results list that its callbacks fill. Recording suspends the global hot keys, so the tests watch
 * the registry's suspend count along with the field. The last part renders the field and measures
 * its ink, to check mirroring for right-to-left layouts.
 */
#include "ui-kit/HotkeyRecordField.h"

#include "launcher/GlobalHotkeyRegistry.h"
#include "platform/screens/Panel.h"
#include "platform/screens/SemanticColor.h"
#include "platform/sim/EventsBackend.h"
#include "platform/system/System.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "services/NumberFormat.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "switcher/SwitcherActionKey.h"
#include "ui-kit/InputFieldBackground.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QMouseEvent>

#include <gmock/gmock.h>

#include <limits>

namespace velmor {
namespace {

using namespace events;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Mode = KeyRecorder::Mode;

// The field in our window 7 (server 100, 100, 800, 600) as the settings would host it; another app
// frontmost of the others.
class HotkeyRecordFieldTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}}).addSpace();
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.a"), .name = QStringLiteral("A")});
        sim.activateSelf();
        env.settle();
        content.resize(400, 300);
        panel.setContentView(&content);
    }

    std::unique_ptr<HotkeyRecordField> field(HotkeyRecordField::Inputs inputs)
    {
        // Replaces any callbacks the test passed in. Each call adds one string, so a test can
        // check both the number of calls and their order.
        inputs.onRecorded = [this](KeyCode k, ModifierFlags m) {
            // Key code in decimal, modifiers in hex: J with command and shift reads "recorded 38
            // 0x120000".
            results.push_back(QStringLiteral("recorded %1 0x%2").arg(k).arg(m, 0, 16));
        };
        inputs.onCleared = [this] { results.push_back(QStringLiteral("cleared")); };
        // The field has a Qt parent and also an owning pointer, so it must be destroyed before
        // content, which would otherwise delete it as well. A local in a test body is, because the
        // fixture outlives it.
        auto f = std::make_unique<HotkeyRecordField>(std::move(inputs), &content);
        f->move(20, 40);
        return f;
    }
    static void click(HotkeyRecordField& f, QPointF at)
    {
        // The buttons argument is the state after the event: left held on the press, none on the
        // release.
        QMouseEvent down(QEvent::MouseButtonPress, at, f.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent up(QEvent::MouseButtonRelease, at, f.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        // sendEvent delivers synchronously, so the result can be checked on return without
        // settling.
        QCoreApplication::sendEvent(&f, &down);
        QCoreApplication::sendEvent(&f, &up);
    }
    // geometry() is the field's own layout of its box, not QWidget's. It is read anew for each
    // click because the box changes shape between rest and recording.
    static void clickPrompt(HotkeyRecordField& f) { click(f, f.geometry().textLabel.center()); }
    void press(KeyChord chord)
    {
        // Keys enter through the simulated event stream and not as widget events, so they need a
        // settle before their effect can be seen.
        sim.events().pressKey(chord);
        env.settle();
    }
    static QColor system(screens::SemanticColor c) { return screens::semanticColor(c, screens::Appearance::light); }
    static QColor opacity(QColor c, double o)
    {
        // Scales the alpha the colour already has: 0.6 with a factor of 0.5 becomes 0.3.
        c.setAlphaF(float(c.alphaF() * o));
        return c;
    }
    // Recording as far as anyone can see: the field says so and every hot key is suspended.
    bool capturing(const HotkeyRecordField& f) const
    {
        // Exactly 1, so a start that suspended twice would fail as well.
        return f.isRecording() && GlobalHotkeyRegistry::shared().suspendCount() == 1;
    }

    screens::Panel panel{QStringLiteral("settings")};
    // Declared after the panel and so destroyed before it. A dying widget detaches from its
    // parent, whereas a parent that went first would try to delete this member.
    QWidget content;
    std::vector<QString> results;
};

TEST_F(HotkeyRecordFieldTest, TheBoxTellsTheKeyAtRestAndThePromptOfItsModeWhileRecording)
{
    struct Case {
        Mode mode;
        const char* prompt;
    };
    const Case cases[] = {{Mode::standard, "请按下快捷键组合..."}, {Mode::modifierOnly, "请按下修饰键..."}, {Mode::singleKey, "请按下快捷键..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        auto f = field({.mode = c.mode});
        EXPECT_EQ(f->boxText(), QStringLiteral("录制"));
        EXPECT_EQ(f->textColor(), system(screens::SemanticColor::secondaryLabel));
        EXPECT_EQ(f->fillColor(), inputFieldBackground(screens::Appearance::light));
        EXPECT_EQ(f->borderColor(), opacity(system(screens::SemanticColor::separator), 0.5));
        // The first click on the prompt starts recording and the second one, below, stops it.
        clickPrompt(*f);
        EXPECT_TRUE(capturing(*f));
        EXPECT_FALSE(f->showsSplitBox()); // nothing bound, nothing to clear
        EXPECT_EQ(f->boxText(), QString::fromUtf8(c.prompt));
        EXPECT_EQ(f->textColor(), screens::defaultAccentColor());
        EXPECT_EQ(f->fillColor(), opacity(screens::defaultAccentColor(), 0.1));
        clickPrompt(*f);
        EXPECT_FALSE(f->isRecording());
    }
    auto bound = field({.displayText = QStringLiteral("⌘K")});
    EXPECT_EQ(bound->boxText(), QStringLiteral("⌘K"));
    EXPECT_EQ(bound->textColor(), system(screens::SemanticColor::label));
    // Covers the three recordings above as well: starting and stopping by click reports nothing in
    // any mode.
    EXPECT_THAT(results, IsEmpty());
}

TEST_F(HotkeyRecordFieldTest, InputFieldBackgroundIsWhiteAtEightPercentInTheDarkAndThirtyFiveInTheLight)
{
    EXPECT_EQ(inputFieldBackground(screens::Appearance::dark), QColor::fromRgbF(1, 1, 1, 0.08f));
    EXPECT_EQ(inputFieldBackground(screens::Appearance::light), QColor::fromRgbF(1, 1, 1, 0.35f));
}

TEST_F(HotkeyRecordFieldTest, ARecordedKeyGoesToTheOwnerOnceAndTheFieldRests)
{
    auto f = field({.displayText = QStringLiteral("⌘K")});
    clickPrompt(*f);
    // The split box needs a bound key, which the display text provides here.
    ASSERT_TRUE(f->showsSplitBox());
    press({key::kJ, kCommandFlag | kShiftFlag});
    EXPECT_THAT(results, ElementsAre(QStringLiteral("recorded 38 0x120000")));
    EXPECT_FALSE(f->isRecording());
    EXPECT_EQ(f->invalidMessage(), std::nullopt);
    EXPECT_EQ(GlobalHotkeyRegistry::shared().suspendCount(), 0);
    // The field takes over the new key code itself, without the owner handing it back through the
    // inputs.
    EXPECT_EQ(f->keyCode(), key::kJ);
}

TEST_F(HotkeyRecordFieldTest, ClearingReportsOnceAndClickingThePromptStopsWithoutReporting)
{
    auto f = field({.displayText = QStringLiteral("⌘K")});
    clickPrompt(*f);
    click(*f, f->geometry().clearLabel.center());
    EXPECT_THAT(results, ElementsAre(QStringLiteral("cleared")));
    EXPECT_FALSE(f->isRecording());

    // Drops the report of the clear, so that the last check sees only what stopping by the prompt
    // adds.
    results.clear();
    clickPrompt(*f);
    EXPECT_TRUE(capturing(*f));
    clickPrompt(*f); // the prompt of the split box stops
    EXPECT_FALSE(f->isRecording());
    EXPECT_EQ(GlobalHotkeyRegistry::shared().suspendCount(), 0);
    EXPECT_THAT(results, IsEmpty());
}

TEST_F(HotkeyRecordFieldTest, RefusedPressesExplainInOrangeAndCaptureGoesOnTheConflictWinning)
{
    // The registry takes Carbon modifiers while the presses below carry event flags. The conflict
    // is found only if the two forms of command are matched to each other.
    GlobalHotkeyRegistry::shared().registerHotkey(key::kL, kCarbonCmdKey, QStringLiteral("app.com.a"), {}, [](bool) {});
    auto f = field({.reservesSwitcherKeys = true});
    clickPrompt(*f);
    // A plain K without modifiers is too short for the standard mode.
    press({key::kK, 0});
    EXPECT_EQ(f->boxText(), QStringLiteral("快捷键无效：至少需要两个键"));
    EXPECT_TRUE(capturing(*f));
    EXPECT_EQ(f->textColor(), system(screens::SemanticColor::orange));
    EXPECT_EQ(f->borderColor(), system(screens::SemanticColor::orange));
    EXPECT_EQ(f->fillColor(), opacity(system(screens::SemanticColor::orange), 0.1));

    press({key::kW, kCommandFlag}); // the switcher's close key
    const QString reserved = reservedKeyDisplayTexts().join(QStringLiteral(" / "));
    // Separators on both sides show that W is an entry of its own in the list, not a letter inside
    // another name.
    EXPECT_TRUE(reserved.contains(QStringLiteral(" / W / ")));
    EXPECT_EQ(f->boxText(), QStringLiteral("录制快捷键时，%1 为保留键，请勿使用。").arg(reserved));
    EXPECT_TRUE(capturing(*f));

    press({key::kL, kCommandFlag}); // a launcher app's key
    EXPECT_TRUE(f->conflicted());
    EXPECT_EQ(f->boxText(), QStringLiteral("快捷键被占用，请重按"));
    EXPECT_TRUE(capturing(*f));
    press({key::kK, 0}); // an invalid press after a conflict: the conflict text stays
    EXPECT_EQ(f->boxText(), QStringLiteral("快捷键被占用，请重按"));
    // The invalid press is still recorded as a message; the conflict only takes precedence in the
    // box text.
    EXPECT_TRUE(f->invalidMessage().has_value());
    EXPECT_THAT(results, IsEmpty());

    clickPrompt(*f); // stopping clears both
    EXPECT_FALSE(f->conflicted());
    EXPECT_EQ(f->invalidMessage(), std::nullopt);
    EXPECT_EQ(f->boxText(), QStringLiteral("录制"));
}

TEST_F(HotkeyRecordFieldTest, TheReservedKeyMessageIsFilledTypeSafelyInEveryLanguage)
{
    test::installShippedTranslations();
    for (AppLanguage language : allAppLanguages()) {
        SCOPED_TRACE(rawValue(language).toStdString());
        LocalizationObserver::setLanguage(language);
        const QString format = L(QStringLiteral("录制快捷键时，%@ 为保留键，请勿使用。"));
        // A null result means that the translation lost its text placeholder or changed its kind.
        // The next line dereferences the result, so the test has to stop.
        ASSERT_TRUE(fillTextFormat(format, QStringLiteral("W / Q")).has_value()) << format.toStdString();
        EXPECT_TRUE(fillTextFormat(format, QStringLiteral("W / Q"))->contains(QStringLiteral("W / Q")));
    }
}

TEST_F(HotkeyRecordFieldTest, AReservedKeyTranslationWithoutOneTextPlaceholderGivesWayToTheSource)
{
    test::installShippedTranslations();
    const QString folder = QDir(system::resourcesDirectory()).filePath(QStringLiteral("Localization/fr.lproj"));
    QFile file(QDir(folder).filePath(QStringLiteral("zz-test.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The extra %d makes this format unfit for a single text argument.
    file.write(R"json({"录制快捷键时，%@ 为保留键，请勿使用。": "%d et %@ sont réservées"})json");
    // Closing flushes the text to disk before the switch to French.
    file.close();
    LocalizationObserver::setLanguage(AppLanguage::fr);
    auto f = field({.reservesSwitcherKeys = true});
    clickPrompt(*f);
    press({key::kW, kCommandFlag});
    // The box falls back to the source sentence, and the log names the refused format.
    EXPECT_TRUE(f->boxText().startsWith(QStringLiteral("录制快捷键时，")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[Localization] 译文占位符不符，改用原文 format=%d et %@ sont réservées")));
}

TEST(TextFormatTest, FillsExactlyOneTextPlaceholder)
{
    struct Case {
        const char* format;
        std::optional<const char*> filled;
    };
    // One text placeholder is accepted, plain or numbered 1, and %% becomes a single percent sign.
    // No placeholder, a second one, another type, number 2 or a stray percent sign each give null
    // instead of a partly filled text.
    const Case cases[] = {
        {"录制快捷键时，%@ 为保留键，请勿使用。", "录制快捷键时，W / Q 为保留键，请勿使用。"},
        {"%1$@ (100%%)", "W / Q (100%)"},
        {"none", std::nullopt},
        {"%@ and %@", std::nullopt},
        {"%d", std::nullopt},
        {"%s", std::nullopt},
        {"%2$@", std::nullopt},
        {"%l@", std::nullopt},
        {"%@ %d", std::nullopt},
        {"trailing %", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto filled = fillTextFormat(QString::fromUtf8(c.format), QStringLiteral("W / Q"));
        // Comparing an optional with a string is false when it is empty, so a refused format fails
        // the check without being dereferenced.
        if (c.filled) EXPECT_EQ(filled, QString::fromUtf8(*c.filled));
        else EXPECT_EQ(filled, std::nullopt);
    }
}

TEST_F(HotkeyRecordFieldTest, AutoStartRecordsInTheFirstFrameAndLeavingTheScreenStops)
{
    auto f = field({.autoStartRecording = true});
    // Being constructed with auto start is not enough; the field has to appear on screen first.
    EXPECT_FALSE(f->isRecording());
    content.show();
    // Checked without a settle in between, so recording must have begun within the show itself.
    EXPECT_TRUE(capturing(*f));
    EXPECT_EQ(screens::Panel::windowNumberOf(*f), panel.windowNumber());
    f->hide();
    EXPECT_FALSE(f->isRecording());
    // Hiding has to lift the suspension too, or the global hot keys would stay dead with no field
    // visible.
    EXPECT_EQ(GlobalHotkeyRegistry::shared().suspendCount(), 0);
}

TEST_F(HotkeyRecordFieldTest, TheCompactBoxIsSixtyPointsAtRestAndGrowsWhileRecording)
{
    // Far more text than 60 points can hold, so the resting width cannot come from the text.
    auto compact = field({.displayText = QStringLiteral("⌃⌥⇧⌘ F12 and then some")});
    EXPECT_EQ(compact->width(), 60);
    const int restHeight = compact->height();
    clickPrompt(*compact);
    EXPECT_GT(compact->width(), 60);
    EXPECT_EQ(compact->height(), restHeight);
    EXPECT_EQ(compact->textFrame().alignment(), Qt::AlignCenter);

    auto wide = field({.displayText = QStringLiteral("⌘K"), .fullWidth = true});
    EXPECT_EQ(wide->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // Qt's value for no maximum: the full-width field has no cap on its width.
    EXPECT_EQ(wide->maximumWidth(), QWIDGETSIZE_MAX);
    // Leading has the same value as left in Qt and is mirrored in a right-to-left layout.
    EXPECT_EQ(wide->textFrame().alignment(), Qt::AlignLeading | Qt::AlignVCenter);
    EXPECT_EQ(wide->textFrame().verticalPadding(), 8);
    EXPECT_GT(wide->height(), restHeight); // 8 pt above and below instead of 5
    // No layout manages the field here, so its width is set by hand.
    wide->resize(300, wide->height());
    clickPrompt(*wide);
    const HotkeyRecordField::Geometry g = wide->geometry();
    // right() is left plus width for floating-point rectangles, hence 300 and not 299.
    EXPECT_EQ(g.clearLabel.right(), 300); // the clear button at the trailing end
    EXPECT_EQ(g.divider.width(), 0.5);
}

static QImage rendered(HotkeyRecordField& f)
{
    QImage image(f.size(), QImage::Format_ARGB32_Premultiplied);
    // An opaque white ground gives the translucent fill a fixed colour, so that darkness can be
    // measured as distance from white.
    image.fill(Qt::white);
    f.render(&image);
    return image;
}

// Where the ink of the box's text lies: the columns, inside the border, that differ from the fill.
static std::pair<int, int> inkColumns(const QImage& image)
{
    const int y = image.height() / 2;
    const QRgb fill = image.pixel(image.width() / 2, y); // a short text leaves the middle empty
    // Starting values for an empty range: without ink, first stays greater than last, which the
    // caller checks for.
    int first = image.width(), last = -1;
    // Three columns are left out at each end so that the border does not count as ink. Nine rows
    // around the middle are searched, since a glyph may have a gap on the middle row itself.
    for (int x = 3; x < image.width() - 3; ++x)
        for (int dy = -4; dy <= 4; ++dy)
            if (image.pixel(x, y + dy) != fill) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// How much ink each column from `first` to `last` holds (darkness summed down the column).
static std::vector<int> inkPerColumn(const QImage& image, int first, int last)
{
    std::vector<int> columns;
    for (int x = first; x <= last; ++x) {
        int ink = 0;
        // White adds 0 and black 255. The fill and border add their own darkness to a column as
        // well, so the sums compare only between fields drawn in the same state.
        for (int y = 0; y < image.height(); ++y) ink += 255 - qGray(image.pixel(x, y));
        columns.push_back(ink);
    }
    return columns;
}

// The least share of their ink two runs of columns differ by, the second moved by a column at most.
static double inkDifference(const std::vector<int>& a, const std::vector<int>& b)
{
    double total = 0, least = std::numeric_limits<double>::max();
    for (int v : b) total += v;
    // Tries the second run one column to either side. With {10, 20, 10} and {0, 10, 20, 10}, a
    // shift of 1 lines them up and the difference is 0.
    for (int shift = -1; shift <= 1; ++shift) {
        double difference = 0;
        // One step beyond both ends, so that a column shifted out of the other run's range is
        // still counted.
        for (int x = -1; x <= int(std::max(a.size(), b.size())); ++x) {
            // Columns outside a run hold no ink, which lets runs of different lengths be compared.
            const auto at = [](const std::vector<int>& run, int i) { return i >= 0 && i < int(run.size()) ? run[size_t(i)] : 0; };
            difference += std::abs(at(a, x) - at(b, x + shift));
        }
        least = std::min(least, difference);
    }
    // A share of the second run's ink. If that run has none, the answer is 1, a complete mismatch,
    // and not a division by zero.
    return total > 0 ? least / total : 1;
}

TEST_F(HotkeyRecordFieldTest, ARightToLeftFieldPutsItsTextAndClearButtonAtTheMirroredEnds)
{
    struct Case {
        Qt::LayoutDirection direction;
        bool textAtLeft;
    };
    // Kept outside the loop: the left-to-right pass fills it, and the right-to-left pass is
    // compared with it.
    std::vector<int> chordInk;
    for (const Case& c : {Case{Qt::LeftToRight, true}, Case{Qt::RightToLeft, false}}) {
        SCOPED_TRACE(int(c.direction));
        // Set on the parent before the field is created, and inherited by the field as its child.
        content.setLayoutDirection(c.direction);
        auto f = field({.displayText = QStringLiteral("⌘K"), .fullWidth = true});
        f->resize(300, f->height());
        const QImage image = rendered(*f);
        const auto [first, last] = inkColumns(image);
        // Makes sure that some ink was found before its columns are measured.
        ASSERT_LE(first, last);
        // 150 is the middle of the 300 wide field, so the text must lie wholly in one half.
        if (c.textAtLeft) EXPECT_LT(last, 150);
        else EXPECT_GT(first, 150);
        // The chord reads "⌘K" on either side: the same ink column by column, moved (up to the
        // rounding of a text placed at another fraction of a pixel), not its glyphs swapped.
        const std::vector<int> chord = inkPerColumn(image, first, last);
        // Up to a quarter of the ink may differ, which leaves room for changed antialiasing.
        if (chordInk.empty()) chordInk = chord;
        else EXPECT_LT(inkDifference(chord, chordInk), 0.25);

        clickPrompt(*f);
        const HotkeyRecordField::Geometry g = f->geometry();
        if (c.textAtLeft) EXPECT_EQ(g.clearLabel.right(), 300);
        else EXPECT_EQ(g.clearLabel.left(), 0);
        // The three parts fill the whole width, with no gap or overlap between them.
        EXPECT_EQ(g.clearLabel.width() + g.divider.width() + g.textLabel.width(), 300);
        // The clear button is where it is drawn: a click there clears.
        click(*f, g.clearLabel.center());
        EXPECT_THAT(results, ElementsAre(QStringLiteral("cleared")));
        // The list is shared by both passes, so it is emptied for the next one to expect a single
        // entry again.
        results.clear();
    }
}

} // namespace
} // namespace velmor
