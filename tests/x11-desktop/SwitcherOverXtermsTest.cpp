// The switcher end to end on a real X11 desktop: velmor --desktop=x11 over real xterms under openbox,
// its hot keys pressed through XTEST, and every outcome read from the window manager and the screen.
// The card order is the window manager's stacking order, which varies from run to run (which new
// xterm gets the focus), so expectations are read from the root when the panel opens. Cards are told
// apart by their pictures: every window is filled with a colour of its own. The highlighted card is
// tinted, so its colour shows once the highlight has moved on.

#include "VelmorOnX11.h"

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "support/ClaimedDesktopCount.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace velmor::x11::endtoend {

namespace {

// Ordinary 80 × 24 xterms: one in xterm's own white, the others in backgrounds far from each other,
// from the panel's own colours and from the fixture app's red, green and blue.
struct Term {
    const char* title;
    QRgb colour;
    int x, y; // in the corners, away from the panel in the middle of the screen
};
constexpr QRgb kXtermWhite = 0xffffff;
constexpr Term kTerms[] = {{"term A", kXtermWhite, 20, 20}, {"term B", 0x1e8c8c, 1400, 20}, {"term C", 0xb48c14, 20, 740}};
// The fixture app's windows "Launched 1" … "Launched 3", in the order it opens them.
constexpr QRgb kFixtureColours[] = {0xC83232, 0x32A046, 0x3250C8};
const QString kLaunchedClass = QStringLiteral("VelmorFixture");
// A thumbnail's worth of one colour: a tenth of a card's share of the panel, far more than the
// white of the titles or a stray edge.
int enoughPixels(const QImage& panel, int cards) { return panel.width() * panel.height() / (10 * std::max(cards, 1)); }

QString colourName(QRgb colour) { return QStringLiteral("#%1").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

// The size each top-level window had at each of its maps, read in the X server's own order from the
// root's structure events on a connection of its own: a map that went out ahead of the resize meant
// for it shows here however soon the resize followed.
class MapWatch {
public:
    MapWatch()
    {
        Connection::Opened opened = Connection::open();
        watch = std::move(opened.connection);
        if (!watch) return;
        watch->selectEvents(watch->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        sync();
    }
    bool started() const { return watch != nullptr; }
    std::vector<QSize> sizesAtMaps(xcb_window_t window)
    {
        if (!watch) return {};
        sync(); // every event the server sent before this reply has been read
        while (auto* event = xcb_poll_for_event(watch->raw())) {
            switch (event->response_type & ~0x80) {
            case XCB_CREATE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
                size[e->window] = QSize(e->width, e->height);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                size[e->window] = QSize(e->width, e->height);
                break;
            }
            case XCB_MAP_NOTIFY: {
                const xcb_window_t mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
                maps[mapped].push_back(size[mapped]);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        return maps[window];
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(watch->raw(), xcb_get_input_focus(watch->raw()), nullptr)); }

    std::unique_ptr<Connection> watch;
    std::map<xcb_window_t, QSize> size;
    std::map<xcb_window_t, std::vector<QSize>> maps;
};

class SwitcherOverXterms : public VelmorOnX11 {
protected:
    // `terms` xterms, then velmor with the settings the test wrote.
    void startDesktop(int terms = 3)
    {
        for (int i = 0; i < terms; ++i) {
            const Term& t = kTerms[i];
            const xcb_window_t w = startXterm(QString::fromLatin1(t.title),
                                              t.colour == kXtermWhite ? QString() : colourName(t.colour), t.x, t.y);
            ASSERT_NE(w, xcb_window_t(XCB_NONE));
            colourOf[w] = t.colour;
        }
        ASSERT_TRUE(startVelmor());
    }

    // Super held, Tab pressed: the all-apps panel, found on the screen.
    void openAllApps()
    {
        press(kSuperL);
        tap(kTab);
        ASSERT_TRUE(waitForPanel(&shown));
    }

    // The card (left to right, in a row of `cards`) that shows each window's colour; none while it
    // shows nowhere in the panel.
    std::vector<std::optional<int>> cardsShowing(const std::vector<xcb_window_t>& windows, int cards) const
    {
        const QImage picture = screenPicture(shown.frame);
        std::vector<std::optional<int>> out;
        for (xcb_window_t w : windows) {
            const ColourSpot spot = spotOf(picture, colourOf.at(w));
            if (spot.pixels < enoughPixels(picture, cards)) out.emplace_back();
            else out.emplace_back(std::clamp(int(spot.meanX * cards / picture.width()), 0, cards - 1));
        }
        return out;
    }
    // Waits until each of `windows` shows on the card its place in the list gives (skipping the
    // highlighted card at `highlighted`, whose picture is tinted), and no other window shows.
    ::testing::AssertionResult waitForCards(const std::vector<xcb_window_t>& windows, size_t highlighted,
                                            const std::vector<xcb_window_t>& absent)
    {
        const int cards = int(windows.size());
        std::vector<std::optional<int>> want;
        for (size_t i = 0; i < windows.size(); ++i) want.push_back(i == highlighted ? std::nullopt : std::optional<int>(int(i)));
        return waitUntil(QStringLiteral("the panel shows the %1 windows' pictures in order, the highlight on card %2")
                             .arg(cards)
                             .arg(highlighted),
                         [&] {
                             return cardsShowing(windows, cards) == want &&
                                    cardsShowing(absent, cards) == std::vector<std::optional<int>>(absent.size());
                         },
                         [&] { return describeCards(windows, cards) + QStringLiteral("; not wanted: ") + describeCards(absent, cards); });
    }
    QString describeCards(const std::vector<xcb_window_t>& windows, int cards) const
    {
        const auto shownOn = cardsShowing(windows, cards);
        QStringList rows;
        for (size_t i = 0; i < windows.size(); ++i)
            rows << QStringLiteral("%1 %2 on %3")
                        .arg(hex(windows[i]), colourName(colourOf.at(windows[i])),
                             shownOn[i] ? QStringLiteral("card %1").arg(*shownOn[i]) : QStringLiteral("no card"));
        return rows.join(QStringLiteral(", "));
    }

    // Velmor takes pictures of every window a few seconds after it starts.
    ::testing::AssertionResult waitForFirstPictures()
    {
        return waitUntil(QStringLiteral("velmor has taken its first pictures"),
                         [&] { return velmorLog().contains(QStringLiteral("[AppWindowSwitcher] 启动预热完成")); },
                         [&] { return velmorLog().right(400); });
    }

    std::vector<xcb_window_t> xterms() const
    {
        std::vector<xcb_window_t> out;
        for (xcb_window_t w : stackingFrontToBack())
            if (titleOf(w).startsWith(QStringLiteral("term "))) out.push_back(w);
        return out;
    }

    // The card pictures velmor stored, read back as a user's next start reads them.
    std::vector<QImage> storedPictures() const
    {
        std::vector<QImage> out;
        QDirIterator files(home.folder(QStringLiteral("cache")), {QStringLiteral("*.png")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.contains(QStringLiteral("/SwitcherThumbnails/"))) continue;
            const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
            if (!image.isNull()) out.push_back(image);
        }
        return out;
    }
    // Whether a stored picture is the window's: opaque, and at least half of it in its colour.
    static bool storedPictureOf(const QImage& picture, QRgb colour)
    {
        int matching = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const uchar* row = picture.constScanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                const uchar* p = row + x * 4; // B, G, R, A
                if (p[3] == 0xFF && std::abs(p[0] - int(qBlue(colour))) <= 6 && std::abs(p[1] - int(qGreen(colour))) <= 6 &&
                    std::abs(p[2] - int(qRed(colour))) <= 6)
                    ++matching;
            }
        }
        return matching * 2 >= picture.width() * picture.height();
    }
    // The stored picture of that colour, by file: a picture stored again gets a file of its own.
    // The pointer where no xterm lies: an xterm under the pointer redraws its cursor when the panel
    // takes the keyboard, a drawing of its own that the tests of stored pictures do not mean.
    void parkPointer() { movePointer(1910, 1070); }
    QString storedFileOf(QRgb colour) const
    {
        QDirIterator files(home.folder(QStringLiteral("cache")), {QStringLiteral("*.png")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QStringLiteral("/SwitcherThumbnails/")) &&
                storedPictureOf(QImage(path).convertToFormat(QImage::Format_ARGB32), colour))
                return path;
        }
        return QString();
    }
    QString describeStored() const
    {
        QStringList rows;
        for (const QImage& picture : storedPictures()) {
            const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
            rows << QStringLiteral("%1x%2 centre #%3").arg(picture.width()).arg(picture.height()).arg(centre, 8, 16, QLatin1Char('0'));
        }
        return QStringLiteral("stored: [%1]").arg(rows.join(QStringLiteral(", ")));
    }

    std::map<xcb_window_t, QRgb> colourOf;
    Panel shown;
};

TEST_F(SwitcherOverXterms, SuperTabHeldOpensThePanelAboveTheXtermsWithoutChangingTheActiveWindow)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const xcb_window_t before = activeWindow();
    ASSERT_NE(before, xcb_window_t(XCB_NONE)) << describeDesktop().toStdString();
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    EXPECT_TRUE(shown.topmost) << describeDesktop().toStdString();
    EXPECT_EQ(hex(activeWindow()), hex(before)) << describeDesktop().toStdString();
}

// The xterms sit in the corners, so inside the panel's frame their colours can only be pictures;
// the cards follow the stacking order, the highlight starting on the active window.
TEST_F(SwitcherOverXterms, ThePanelShowsEachXtermsRealPictureInStackingOrder)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const xcb_window_t before = activeWindow();
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    const std::vector<xcb_window_t> order = stackingFrontToBack();
    ASSERT_EQ(order.size(), 3u) << describeDesktop().toStdString();
    EXPECT_TRUE(waitForCards(order, 0, {}));
    tap(kTab);
    EXPECT_TRUE(waitForCards(order, 1, {}));
    EXPECT_EQ(hex(activeWindow()), hex(before)) << "the panel took the focus";
}

// The panel's window is kept between sessions: the next panel, over more windows, is its own size
// and shows exactly its own cards in order.
TEST_F(SwitcherOverXterms, ThePanelAfterOneOverFewerWindowsShowsEveryCardAtItsOwnSize)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop(2));
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    const std::vector<xcb_window_t> two = stackingFrontToBack();
    ASSERT_EQ(two.size(), 2u) << describeDesktop().toStdString();
    EXPECT_TRUE(waitForCards(two, 0, {}));
    const QRect first = shown.frame;
    tap(kEscape);
    release(kSuperL);
    ASSERT_TRUE(waitForNoPanel());

    const Term& third = kTerms[2];
    const xcb_window_t added = startXterm(QString::fromLatin1(third.title), colourName(third.colour), third.x, third.y);
    ASSERT_NE(added, xcb_window_t(XCB_NONE));
    colourOf[added] = third.colour;
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    const std::vector<xcb_window_t> three = stackingFrontToBack();
    ASSERT_EQ(three.size(), 3u) << describeDesktop().toStdString();
    EXPECT_TRUE(waitForCards(three, 0, {}));
    EXPECT_GT(shown.frame.width(), first.width()) << "a panel of three cards is wider than one of two";
}

// The panel's window is made ahead of the first session and kept between sessions, each time at
// another size than the next one's: it is mapped at its session's size, never shown first at a size
// it has not (on a busy machine the resize may reach the screen well after the map).
TEST_F(SwitcherOverXterms, EachSessionsPanelIsMappedAtItsOwnSize)
{
    MapWatch watch;
    ASSERT_TRUE(watch.started());
    ASSERT_NO_FATAL_FAILURE(startDesktop(2));
    for (const int terms : {2, 3}) {
        if (terms == 3) {
            const Term& third = kTerms[2];
            const xcb_window_t added =
                startXterm(QString::fromLatin1(third.title), colourName(third.colour), third.x, third.y);
            ASSERT_NE(added, xcb_window_t(XCB_NONE));
            colourOf[added] = third.colour;
        }
        ASSERT_NO_FATAL_FAILURE(openAllApps());
        const std::vector<xcb_window_t> order = stackingFrontToBack();
        ASSERT_EQ(order.size(), size_t(terms)) << describeDesktop().toStdString();
        EXPECT_TRUE(waitForCards(order, 0, {}));
        const std::optional<Panel> settled = panel();
        ASSERT_TRUE(settled.has_value()) << describeDesktop().toStdString();
        const std::vector<QSize> mapped = watch.sizesAtMaps(settled->window);
        ASSERT_FALSE(mapped.empty()) << "no map of " << hex(settled->window).toStdString() << " seen";
        const QSize shownSize = settled->frame.size();
        EXPECT_TRUE(mapped.back() == shownSize)
            << "the panel over " << terms << " windows was mapped at " << mapped.back().width() << "x"
            << mapped.back().height() << ", shown at " << shownSize.width() << "x" << shownSize.height();
        tap(kEscape);
        release(kSuperL);
        ASSERT_TRUE(waitForNoPanel());
    }
}

// At the default picture quality an ordinary xterm is shrunk for its card: the picture kept on disk
// is opaque and in the xterm's colour, xterm's own white one included. (Its card on the screen: the
// test above.)
TEST_F(SwitcherOverXterms, OrdinaryXtermsPicturesAreStoredOpaqueInTheirColours)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    ASSERT_TRUE(waitForFirstPictures());
    for (const auto& [window, colour] : colourOf)
        EXPECT_TRUE(waitUntil(QStringLiteral("a stored picture of %1 in %2").arg(hex(window), colourName(colour)),
                              [&] {
                                  const auto stored = storedPictures();
                                  return std::any_of(stored.begin(), stored.end(),
                                                     [&](const QImage& p) { return storedPictureOf(p, colour); });
                              },
                              [&] { return describeStored(); }));
}

// A window that was drawn on after its picture was stored is captured again as soon as the panel
// opens: here an xterm whose shell prints a line. One left alone keeps its stored picture.
TEST_F(SwitcherOverXterms, AnXtermThatPrintedALineSinceItsPictureIsCapturedAgainAtTheNextOpening)
{
    parkPointer();
    // Terms B and C print a line once their file appears (their shells look for it), and say so.
    QTemporaryDir cues;
    ASSERT_TRUE(cues.isValid());
    std::map<QRgb, QString> printFile;
    std::map<xcb_window_t, QRgb> printer;
    for (const Term& t : kTerms) {
        QStringList command;
        if (t.colour != kXtermWhite) {
            const QString file = cues.filePath(QString::fromLatin1(t.title).replace(QLatin1Char(' '), QLatin1Char('-')));
            printFile[t.colour] = file;
            command = {QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; echo a line printed later; "
                                      "touch '%1.printed'; exec sleep 600")
                           .arg(file)};
        }
        const xcb_window_t w = startXterm(QString::fromLatin1(t.title),
                                          t.colour == kXtermWhite ? QString() : colourName(t.colour), t.x, t.y,
                                          kOrdinaryXterm, command);
        ASSERT_NE(w, xcb_window_t(XCB_NONE));
        colourOf[w] = t.colour;
        if (t.colour != kXtermWhite) printer[w] = t.colour;
    }
    ASSERT_TRUE(startVelmor());
    ASSERT_TRUE(waitForFirstPictures());

    // Not the active xterm: a focus change redraws it. One of the others prints, the other is left alone.
    std::vector<xcb_window_t> quiet;
    for (const auto& [w, c] : colourOf)
        if (w != activeWindow()) quiet.push_back(w);
    ASSERT_EQ(quiet.size(), 2u) << describeDesktop().toStdString();
    if (!printer.contains(quiet[0])) std::swap(quiet[0], quiet[1]);
    const xcb_window_t drawn = quiet[0], alone = quiet[1];
    std::map<xcb_window_t, QString> before;
    ASSERT_TRUE(waitUntil(QStringLiteral("the xterms' pictures are stored"),
                          [&] {
                              for (xcb_window_t w : quiet) before[w] = storedFileOf(colourOf.at(w));
                              return !before[drawn].isEmpty() && !before[alone].isEmpty();
                          },
                          [&] { return describeStored(); }));

    // The line printed, and on the screen: pixels of the xterm that are not its background.
    const QRgb colour = printer.at(drawn);
    const auto inked = [&] {
        const QImage area = screenPicture(clientArea(drawn));
        return area.width() * area.height() - spotOf(area, colour).pixels;
    };
    const int inkBefore = inked();
    QFile(printFile.at(colour)).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil(QStringLiteral("the xterm shows its new line"),
                          [&] { return QFile::exists(printFile.at(colour) + QStringLiteral(".printed")) && inked() > inkBefore + 20; },
                          [&] { return QStringLiteral("ink %1 → %2").arg(inkBefore).arg(inked()); }));

    ASSERT_NO_FATAL_FAILURE(openAllApps());
    EXPECT_TRUE(waitUntil(QStringLiteral("the xterm that printed is stored again while the panel is open"),
                          [&] {
                              const QString now = storedFileOf(colour);
                              return !now.isEmpty() && now != before.at(drawn);
                          },
                          [&] { return describeStored(); }));
    EXPECT_EQ(storedFileOf(colourOf.at(alone)), before.at(alone)) << describeStored().toStdString();
    tap(kEscape);
    release(kSuperL);
    EXPECT_TRUE(waitForNoPanel());
}

// An xterm the panel covered shows what it showed once the panel closes (uncovered, not drawn on):
// its stored picture serves the next opening instead of a new one, while an xterm that printed a
// line meanwhile is taken again at that opening.
TEST_F(SwitcherOverXterms, AnXtermThePanelOnlyCoveredKeepsItsStoredPictureAtTheNextOpening)
{
    parkPointer();
    // One in the middle of the screen, under the panel; one in a corner that prints a line once its
    // cue file appears, and says so; the white one last, so that it has the focus.
    QTemporaryDir cues;
    ASSERT_TRUE(cues.isValid());
    const QString cue = cues.filePath(QStringLiteral("print"));
    const Term middle{"term B", kTerms[1].colour, 760, 420}, printer = kTerms[2];
    const QStringList printing{QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; echo a line printed later; "
                                              "touch '%1.printed'; exec sleep 600")
                                   .arg(cue)};
    xcb_window_t covered = XCB_NONE, printed = XCB_NONE;
    for (const Term& t : {middle, printer, kTerms[0]}) {
        const xcb_window_t w = startXterm(QString::fromLatin1(t.title), t.colour == kXtermWhite ? QString() : colourName(t.colour),
                                          t.x, t.y, kOrdinaryXterm, t.colour == printer.colour ? printing : QStringList());
        ASSERT_NE(w, xcb_window_t(XCB_NONE));
        colourOf[w] = t.colour;
        if (t.colour == middle.colour) covered = w;
        if (t.colour == printer.colour) printed = w;
    }
    ASSERT_TRUE(startVelmor());
    ASSERT_TRUE(waitForFirstPictures());
    ASSERT_NE(activeWindow(), covered) << describeDesktop().toStdString();
    ASSERT_NE(activeWindow(), printed) << describeDesktop().toStdString();
    QString coveredFile, printedFile;
    ASSERT_TRUE(waitUntil(QStringLiteral("the quiet xterms' pictures are stored"),
                          [&] {
                              coveredFile = storedFileOf(middle.colour);
                              printedFile = storedFileOf(printer.colour);
                              return !coveredFile.isEmpty() && !printedFile.isEmpty();
                          },
                          [&] { return describeStored(); }));

    // An opening the panel covers the middle xterm in, closed again.
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    EXPECT_TRUE(shown.frame.intersects(clientArea(covered))) << describeDesktop().toStdString();
    tap(kEscape);
    release(kSuperL);
    ASSERT_TRUE(waitForNoPanel());

    // The corner xterm prints its line, on the screen.
    const auto inked = [&] {
        const QImage area = screenPicture(clientArea(printed));
        return area.width() * area.height() - spotOf(area, printer.colour).pixels;
    };
    const int inkBefore = inked();
    QFile(cue).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil(QStringLiteral("the xterm shows its new line"),
                          [&] { return QFile::exists(cue + QStringLiteral(".printed")) && inked() > inkBefore + 20; },
                          [&] { return QStringLiteral("ink %1 → %2").arg(inkBefore).arg(inked()); }));

    // The next opening takes the xterm that printed again, and not the one only uncovered.
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    EXPECT_TRUE(waitUntil(QStringLiteral("the xterm that printed is stored again"),
                          [&] {
                              const QString now = storedFileOf(printer.colour);
                              return !now.isEmpty() && now != printedFile;
                          },
                          [&] { return describeStored(); }));
    EXPECT_EQ(storedFileOf(middle.colour), coveredFile) << describeStored().toStdString();
    tap(kEscape);
    release(kSuperL);
    EXPECT_TRUE(waitForNoPanel());
}

// The panel opens on the active window; each Tab moves one card down the stacking order read when it
// opened, and releasing Super activates the card reached.
TEST_F(SwitcherOverXterms, TabMovesDownTheStackingOrderAndReleasingSuperActivatesTheChosenWindow)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    for (const size_t tabs : {size_t(1), size_t(2)}) {
        ASSERT_NO_FATAL_FAILURE(openAllApps());
        const std::vector<xcb_window_t> order = stackingFrontToBack();
        ASSERT_EQ(order.size(), 3u) << describeDesktop().toStdString();
        ASSERT_EQ(hex(activeWindow()), hex(order[0])) << describeDesktop().toStdString();
        for (size_t i = 0; i < tabs; ++i) tap(kTab);
        release(kSuperL);
        EXPECT_TRUE(waitUntil(QStringLiteral("after %1 Tab, the panel is gone and %2 is active").arg(tabs).arg(hex(order[tabs])),
                              [&] { return !panel() && activeWindow() == order[tabs]; }, [&] { return describeDesktop(); }));
    }
}

TEST_F(SwitcherOverXterms, EscapeClosesThePanelAndLeavesTheActiveWindow)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const xcb_window_t before = activeWindow();
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    // The panel takes the keyboard once it is shown; a key pressed before that goes to the xterm, as
    // it would for a user quicker than the screen.
    ASSERT_TRUE(waitUntil(QStringLiteral("the panel holds the keyboard"), [&] { return keyboardHeldElsewhere(); },
                          [&] { return describeDesktop(); }));
    tap(kEscape);
    EXPECT_TRUE(waitForNoPanel());
    EXPECT_EQ(hex(activeWindow()), hex(before)) << describeDesktop().toStdString();
    // Releasing Super afterwards chooses nothing, and nothing comes back.
    release(kSuperL);
    EXPECT_EQ(hex(activeWindow()), hex(before)) << describeDesktop().toStdString();
    EXPECT_FALSE(panel()) << describeDesktop().toStdString();
}

// The keyboard is ours by the time the panel shows: an Esc tapped the moment it maps, Super still
// held, closes it rather than reaching the xterm (the panel would then stay until Super's release
// chose a window). Several sessions, since a late grab loses that race only now and then.
TEST_F(SwitcherOverXterms, EscapeTappedAsSoonAsThePanelMapsClosesItWhileSuperIsStillHeld)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const xcb_window_t before = activeWindow();
    for (int session = 1; session <= 5; ++session) {
        SCOPED_TRACE(session);
        ASSERT_NO_FATAL_FAILURE(openAllApps());
        tap(kEscape);
        EXPECT_TRUE(waitForNoPanel());
        release(kSuperL);
        EXPECT_EQ(hex(activeWindow()), hex(before)) << describeDesktop().toStdString();
    }
}

TEST_F(SwitcherOverXterms, AMinimizedXtermKeepsACardAndChoosingItRestoresIt)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const xcb_window_t away = xterms().back();
    minimize(away);
    ASSERT_TRUE(waitUntil(QStringLiteral("%1 is minimized and another is active").arg(hex(away)),
                          [&] { return minimized(away) && activeWindow() != away && activeWindow() != XCB_NONE; },
                          [&] { return describeDesktop(); }));
    // A minimized window's card comes after the shown windows': the last card, two Tabs down.
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    ASSERT_EQ(hex(cardOrder().back()), hex(away)) << describeDesktop().toStdString();
    tap(kTab);
    tap(kTab);
    release(kSuperL);
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 is restored and active").arg(hex(away)),
                          [&] { return !minimized(away) && activeWindow() == away; }, [&] { return describeDesktop(); }));
}

// openbox leaves a window it minimized, or sent to another desktop, where it was in its stacking
// list, in front of windows the user sees; nothing of it is in front of them, so its card comes
// after theirs. The front two xterms leave; their cards keep the pictures taken before.
TEST_F(SwitcherOverXterms, MinimizedAndOtherDesktopWindowsComeAfterTheShownOnes)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    ASSERT_TRUE(waitForFirstPictures());
    const std::vector<xcb_window_t> before = stackingFrontToBack();
    ASSERT_EQ(before.size(), 3u) << describeDesktop().toStdString();
    minimize(before[0]);
    moveToDesktop(before[1], 1);
    ASSERT_TRUE(waitUntil(QStringLiteral("%1 is minimized, %2 on desktop 2").arg(hex(before[0]), hex(before[1])),
                          [&] { return minimized(before[0]) && desktopOf(before[1]) == 1u; }, [&] { return describeDesktop(); }));
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    const std::vector<xcb_window_t> order = cardOrder();
    ASSERT_EQ(hex(order.front()), hex(before[2])) << describeDesktop().toStdString();
    EXPECT_TRUE(waitForCards(order, 0, {}));
}

// A window the window manager never showed (it asked to start minimized) has no picture to show:
// its card shows its app's icon where a picture goes, besides the small one in the card's corner.
TEST_F(SwitcherOverXterms, AWindowNeverShownShowsItsAppsIconOnItsCard)
{
    constexpr QRgb kIconColour = 0xff8c00;
    ASSERT_NO_FATAL_FAILURE(startDesktop(2));
    const std::vector<xcb_window_t> unshown =
        startFixture(1, QStringLiteral("Unshown"), {QStringLiteral("VELMOR_FIXTURE_ICON=ff8c00"), QStringLiteral("VELMOR_FIXTURE_ICONIC=1")});
    ASSERT_EQ(unshown.size(), 1u);
    ASSERT_TRUE(waitUntil(QStringLiteral("%1 is minimized").arg(hex(unshown[0])), [&] { return minimized(unshown[0]); },
                          [&] { return describeDesktop(); }));
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    // The corner's icon is 30 points square, under a thousand pixels.
    const auto iconPixels = [&] { return spotOf(screenPicture(shown.frame), kIconColour).pixels; };
    EXPECT_TRUE(waitUntil(QStringLiteral("the app's icon shows where the card's picture goes"), [&] { return iconPixels() > 2000; },
                          [&] { return QStringLiteral("%1 pixels of the icon's colour; ").arg(iconPixels()) + describeDesktop(); }));
}

// The app of a window opened while the panel is up was not running when it opened: its window
// still gets its card at once.
TEST_F(SwitcherOverXterms, AWindowOfAnAppStartedWhileThePanelIsUpGetsItsCardWithinHalfASecond)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop(2));
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    const QRect before = shown.frame;
    ASSERT_EQ(startFixture(1, QStringLiteral("Late")).size(), 1u);
    EXPECT_TRUE(waitUntil(QStringLiteral("the panel grows a third card"),
                          [&] {
                              const std::optional<Panel> now = panel();
                              return now && now->frame.width() > before.width();
                          },
                          [&] { return describeDesktop(); }, std::chrono::milliseconds(500)));
    tap(kEscape);
    EXPECT_TRUE(waitForNoPanel());
    release(kSuperL);
}

TEST_F(SwitcherOverXterms, AnAppsHotKeyLaunchesItThenShowsExactlyItsWindowsAcrossDesktops)
{
    // The fixture app, launched by its desktop entry: three windows, red, green and blue.
    const QString entry = writeDesktopEntry(QStringLiteral("velmor-fixture"), QStringLiteral("Velmor Fixture"),
                                            QStringLiteral("%1 3 Launched").arg(QStringLiteral(VELMOR_X11_FIXTURE)), kLaunchedClass);
    addOptionKeyApp(QStringLiteral("velmor-fixture"), QStringLiteral("Velmor Fixture"), entry, events::key::k1, QStringLiteral("⌥1"));
    ASSERT_NO_FATAL_FAILURE(startDesktop(1));
    const std::vector<xcb_window_t> term = xterms();

    // Not running: ⌥1 launches it, and one of its windows comes to the front.
    press(kAltL);
    tap(kDigitOne);
    release(kAltL);
    std::vector<xcb_window_t> launched;
    ASSERT_TRUE(waitUntil(QStringLiteral("the app runs with three windows, one of them active"),
                          [&] {
                              launched = clientsOfClass(kLaunchedClass);
                              return launched.size() == 3 &&
                                     std::find(launched.begin(), launched.end(), activeWindow()) != launched.end();
                          },
                          [&] { return describeDesktop(); }));
    for (xcb_window_t w : launched) colourOf[w] = kFixtureColours[titleOf(w).back().digitValue() - 1];

    // One goes to desktop 2 once velmor has pictures of all of them (it takes them a few seconds
    // after it starts): its card keeps the picture taken while it was shown.
    ASSERT_TRUE(waitForFirstPictures());
    const xcb_window_t active = activeWindow();
    const xcb_window_t elsewhere = *std::find_if(launched.begin(), launched.end(), [&](xcb_window_t w) { return w != active; });
    moveToDesktop(elsewhere, 1);
    ASSERT_TRUE(waitUntil(QStringLiteral("%1 is on desktop 2").arg(hex(elsewhere)), [&] { return desktopOf(elsewhere) == 1u; },
                          [&] { return describeDesktop(); }));

    // Running: ⌥1 shows exactly its three windows, nothing of the xterm's. The highlighted card is
    // the one where none of the other two pictures shows.
    press(kAltL);
    tap(kDigitOne);
    ASSERT_TRUE(waitForPanel(&shown));
    std::vector<std::optional<int>> on;
    ASSERT_TRUE(waitUntil(QStringLiteral("two of the app's windows show in the panel, one of them from desktop 2, the xterm not"),
                          [&] {
                              on = cardsShowing(launched, 3);
                              const size_t elsewhereAt = size_t(std::find(launched.begin(), launched.end(), elsewhere) - launched.begin());
                              return std::count(on.begin(), on.end(), std::nullopt) == 1 && on[elsewhereAt] &&
                                     cardsShowing(term, 3) == std::vector<std::optional<int>>(term.size());
                          },
                          [&] { return describeCards(launched, 3) + QStringLiteral("; ") + describeCards(term, 3); }));
    int highlighted = 0 + 1 + 2;
    for (const auto& card : on)
        if (card) highlighted -= *card;
    const xcb_window_t underHighlight = launched[size_t(std::find(on.begin(), on.end(), std::nullopt) - on.begin())];
    const int target = *cardsShowing({elsewhere}, 3)[0];

    // Each ⌥1 moves the highlight one card on: the third window's picture shows once it has left
    // it. Releasing ⌥ on the desktop-2 window goes there.
    for (int i = 0; i < (target - highlighted + 3) % 3; ++i) tap(kDigitOne);
    EXPECT_TRUE(waitUntil(QStringLiteral("the third window's picture shows on card %1").arg(highlighted),
                          [&] { return cardsShowing({underHighlight}, 3)[0] == highlighted; },
                          [&] { return describeCards(launched, 3); }));
    release(kAltL);
    EXPECT_TRUE(waitUntil(QStringLiteral("desktop 2 shows and %1 is active").arg(hex(elsewhere)),
                          [&] { return currentDesktop() == 1 && activeWindow() == elsewhere; },
                          [&] { return describeDesktop(); }));
}

TEST_F(SwitcherOverXterms, AChordTheWindowManagerHoldsIsRefusedAsTakenAndNothingStaysGrabbed)
{
    // Openbox holds Alt+Tab: what of it (with the lock variants) another client can still grab.
    const std::vector<bool> altTabBefore = grabbable(kTab, keyboard().altMask());
    setSetting(QStringLiteral("switcher.allAppsHotkey.keyCode"), platform::Value(int64_t(events::key::kTab)));
    setSetting(QStringLiteral("switcher.allAppsHotkey.modifiers"), platform::Value(int64_t(events::kOptionFlag)));
    ASSERT_NO_FATAL_FAILURE(startDesktop(1));
    EXPECT_TRUE(velmorLog().contains(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键注册失败 keyCode=48")))
        << velmorLog().toStdString();
    EXPECT_EQ(grabbable(kTab, keyboard().altMask()), altTabBefore) << "a lock variant of Alt+Tab stayed grabbed";
    EXPECT_EQ(grabbable(kTab, keyboard().superMask()), std::vector<bool>(4, true)) << "the default chord is grabbed";
    auto grab = std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)>(
        xcb_grab_keyboard_reply(user->raw(),
                                xcb_grab_keyboard(user->raw(), 0, user->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC),
                                nullptr),
        &std::free);
    ASSERT_TRUE(grab);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS) << "the keyboard is held";
    xcb_ungrab_keyboard(user->raw(), XCB_CURRENT_TIME);
    user->flush();
}

// A mistyped setting must not take plain Tab from every terminal: it reads as Super+Tab.
TEST_F(SwitcherOverXterms, AMistypedAllAppsKeyLeavesPlainTabAloneAndTakesSuperTab)
{
    setSetting(QStringLiteral("switcher.allAppsHotkey.keyCode"), platform::Value(int64_t(events::key::kTab)));
    setSetting(QStringLiteral("switcher.allAppsHotkey.modifiers"), platform::Value(QStringLiteral("command")));
    ASSERT_NO_FATAL_FAILURE(startDesktop(1));
    EXPECT_TRUE(velmorLog().contains(QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键设置无效"))) << velmorLog().toStdString();
    EXPECT_EQ(grabbable(kTab, 0), std::vector<bool>(4, true)) << "plain Tab is grabbed";
    EXPECT_EQ(grabbable(kTab, keyboard().superMask()), std::vector<bool>(4, false)) << "Super+Tab is not ours";
}

// Any client may change its own properties as fast as the server takes them; velmor reads each
// window once per batch of events and handles keys first, so releasing Super still closes the panel
// and gives the keyboard back.
// The flood buries the window manager too: it is still working through the queued changes long
// after the client is gone, so each flood gets a test desktop of its own and leaves the shared one
// to the tests after it.
class PropertyFlood : public SwitcherOverXterms, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return SwitcherOverXterms::SetUp(); // skips as the others do
        desktop = std::make_unique<PrivateTestDesktop>();
        ASSERT_TRUE(desktop->started()) << desktop->error().toStdString();
        SwitcherOverXterms::SetUp();
    }
    void TearDown() override
    {
        SwitcherOverXterms::TearDown();
        desktop.reset();
    }

private:
    std::unique_ptr<PrivateTestDesktop> desktop;
};

TEST_P(PropertyFlood, NeitherKeepsThePanelOpenNorTheKeyboardHeld)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop(1));
    ASSERT_NE(startHostile(QString::fromLatin1(GetParam()), QStringLiteral("Flood")), xcb_window_t(XCB_NONE));
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    ASSERT_TRUE(waitUntil(QStringLiteral("the panel holds the keyboard"), [&] { return keyboardHeldElsewhere(); },
                          [&] { return describeDesktop(); }));
    release(kSuperL);
    EXPECT_TRUE(waitForNoPanel());
    EXPECT_TRUE(waitUntil(QStringLiteral("the keyboard is free again"), [&] { return !keyboardHeldElsewhere(); },
                          [&] { return describeDesktop(); }));
    EXPECT_EQ(velmor->state(), QProcess::Running) << velmorLog().right(600).toStdString();
}

INSTANTIATE_TEST_SUITE_P(OfPidOrName, PropertyFlood, ::testing::Values("flood-pid", "flood-name"));

// Any client may write the root's desktop count. Velmor builds its window list at start-up and at
// each Super+Tab; a count of four billion must neither stall that nor use up memory.
TEST_F(SwitcherOverXterms, AnAbsurdDesktopCountOnTheRootLeavesVelmorWorking)
{
    test::ClaimedDesktopCount count(*user);
    count.claim(0xFFFFFFFF);
    ASSERT_NO_FATAL_FAILURE(startDesktop(2));
    EXPECT_TRUE(waitForFirstPictures());
    ASSERT_NO_FATAL_FAILURE(openAllApps());
    release(kSuperL);
    EXPECT_TRUE(waitForNoPanel());
    EXPECT_EQ(velmor->state(), QProcess::Running) << velmorLog().right(600).toStdString();
    EXPECT_EQ(velmorLog().count(QStringLiteral("_NET_NUMBER_OF_DESKTOPS=4294967295")), 1) << velmorLog().right(600).toStdString();
}

} // namespace

} // namespace velmor::x11::endtoend
