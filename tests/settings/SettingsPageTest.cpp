/*
 * Runs the settings page and its network cards in virtual time against a scripted HTTP transport.
 * A test sets the answer for a path, brings a card or the whole page into view, moves the clock
 * and then checks states, texts, the number of requests and the trace in `lines`. Successful
 * answers are cached beyond the life of a card, so the order of scripting, showing and retrying
 * decides whether a request is made. The later tests need no particular answer and check layout,
 * clicks, language changes and the header.
 */
#include "platform/defaults/Defaults.h"
#include "platform/sim/FakeHttpTransport.h"
#include "platform/system/HttpTransport.h"
#include "scenario/WidgetClick.h"
#include "services/AppInfoService.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "settings/AboutAppInfoBlock.h"
#include "settings/AboutInfoColumn.h"
#include "settings/AboutUpdateRow.h"
#include "settings/CommunitySection.h"
#include "settings/ContactLinkRow.h"
#include "settings/ContactSection.h"
#include "settings/GeneralSection.h"
#include "settings/GroupQRCard.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/LanguageSection.h"
#include "settings/SettingsPageTrace.h"
#include "settings/SettingsPlainButton.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/SettingsToggleRow.h"
#include "settings/SettingsView.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "ui-kit/PreferenceEdgeFeather.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using Case = AboutUpdateRow::UpdateState::Case;
using LoadCase = GroupQRCard::LoadState::Case;
using scenario::clickWidget;

QByteArray versionAnswer(const QString& version)
{
    // An answer the service accepts has code 0 and the version inside "data"; the argument takes
    // the place of %1.
    return QStringLiteral(R"({"code":0,"data":{"appCode":"velmor","appVersion":"%1"}})").arg(version).toUtf8();
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    // The buffer writes straight into `bytes`. Declared after it, the buffer is also destroyed
    // first.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The text is pasted into the JSON as it is, without escaping, so a backslash and an n in it reach
// the JSON parser as an escaped line break.
QByteArray qrAnswer(const QByteArray& text) { return R"({"code":0,"data":{"groupQrcode":")" + text + R"("}})"; }

// Black and white halves side by side: a sharp edge stays sharp only without interpolation.
QImage halves(int width, int height)
{
    // The halves split at `width / 2`, so 4 by 2 gives two black columns and two white ones. The
    // painter is a temporary that ends with its statement, before the image is returned.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::black);
    return image;
}

// The settings page and its network cards against a scripted maker's service, in virtual time.
class SettingsPageTest : public SimTest {
protected:
    SettingsPageTest()
    {
        // Qt needs its application object before any widget is built, and the tests build widgets
        // directly.
        ensureQtApplication();
        // The transport in place before is kept, to be put back by the destructor.
        previous = system::installHttpTransport(&transport);
        token = addSettingsPageTraceSink([this](const QString& event, const platform::ValueDict& fields) {
            // A "qr" event carries its text under "state" and an update event under "updateState".
            // Both become one line, such as "qr image" or "updateState checking".
            lines.push_back(event + QLatin1Char(' ') + fields.at(event == QLatin1String("qr") ? "state" : "updateState").asString().value_or(QString()));
        });
    }
    ~SettingsPageTest() override
    {
        // The sink captures `this` and the installed transport is a member, so both must be taken
        // out before the members are destroyed.
        removeSettingsPageTraceSink(token);
        system::installHttpTransport(previous);
    }

    void answerVersion(const QString& version, double delay = 0)
    {
        // The delay is in virtual seconds: with 0.5 the request stays open until the test advances
        // the clock that far. Scripting the same path again changes what the next request gets.
        transport.answer(QString::fromLatin1(AppInfoService::kVersionPath), {200, versionAnswer(version), delay, false});
    }
    void failVersion() { transport.answer(QString::fromLatin1(AppInfoService::kVersionPath), {503, {}, 0, false}); }
    void answerQR(const QByteArray& text, double delay = 0)
    {
        transport.answer(QString::fromLatin1(AppInfoService::kGroupQRCodePath), {200, qrAnswer(text), delay, false});
    }
    // Encodes the picture as PNG and then Base64, the form in which the service sends the group's
    // code.
    void answerQR(const QImage& image, double delay = 0) { answerQR(pngOf(image).toBase64(), delay); }
    void failQR() { transport.answer(QString::fromLatin1(AppInfoService::kGroupQRCodePath), {500, {}, 0, false}); }

    // Counts by path over the whole test, failed requests included, so expected numbers grow with
    // each step.
    int requests(const char* path) const
    {
        int n = 0;
        for (const system::HttpRequest& request : transport.requests())
            if (request.url.path() == QLatin1String(path)) ++n;
        return n;
    }

    std::unique_ptr<SettingsView> page()
    {
        auto view = std::make_unique<SettingsView>(std::make_unique<IgnoredAppsPickerFlag>());
        // The page is not shown in a window here, so its appearance is announced by hand. This is
        // what sends the first requests, so a test scripts its answers before calling `page`.
        view->didAppear();
        return view;
    }
    // Shows a card by itself at the column width without a window on screen, then announces it as
    // the page would. It does not settle the environment, so a test can still see the loading
    // state before the answer arrives.
    template <class Card>
    std::unique_ptr<Card> shown()
    {
        auto card = std::make_unique<Card>();
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->setFixedWidth(379);
        card->show();
        SettingsView::cardDidAppear(*card);
        return card;
    }

    sim::FakeHttpTransport transport;
    system::HttpTransport* previous = nullptr;
    int token = 0;
    QStringList lines;
};

// --- The update row ---

TEST_F(SettingsPageTest, UpdateRowComparesTheServersVersionWithTheInstalledOne)
{
    struct Row {
        const char* installed;
        const char* served;
        Case expected;
        const char* text;
    };
    // Versions are compared number by number, not as text: 1.10 is newer than 1.9 because 10 is
    // greater than 9. A missing part counts as 0, so 1.2 equals 1.2.0, and leading zeros do not
    // matter, so 1.02 equals 1.2. An older served version also reads as the latest.
    const Row rows[] = {
        {"1.2", "1.3", Case::available, "检测到新版本 1.3"},
        {"1.2", "1.2", Case::latest, "已是最新版本"},
        {"1.3", "1.2", Case::latest, "已是最新版本"},
        {"1.9", "1.10", Case::available, "检测到新版本 1.10"},
        {"1.2", "1.2.0", Case::latest, "已是最新版本"},
        {"1.2", "1.02", Case::latest, "已是最新版本"},
        {"", "1.0.1", Case::available, "检测到新版本 1.0.1"}, // no short version: "1.0"
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 vs %2").arg(r.installed, r.served).toStdString());
        sim.setOwnVersion(QString::fromLatin1(r.installed), QStringLiteral("1"));
        answerVersion(QString::fromLatin1(r.served));
        AboutUpdateRow row;
        row.retry(); // forced: the answer of the case before is cached
        // Read before the environment settles: the answer does not arrive inside the call, even
        // with a delay of 0.
        EXPECT_EQ(row.updateState().kind, Case::checking);
        env.settle();
        EXPECT_EQ(row.updateState().kind, r.expected);
        EXPECT_EQ(row.stateText(), QString::fromUtf8(r.text));
        if (r.expected == Case::available) EXPECT_EQ(row.actionButton()->text(), QStringLiteral("去下载"));
        else EXPECT_EQ(row.actionButton(), nullptr);
    }
}

TEST_F(SettingsPageTest, UpdateRowAsksOncePerProcessAfterASuccessAndAgainAfterAFailure)
{
    sim.setOwnVersion(QStringLiteral("1.2"), QStringLiteral("7"));
    failVersion();
    {
        // The block ends this row's life, so the next one has to rely on what outlives a row.
        AboutUpdateRow row;
        EXPECT_EQ(row.stateName(), "idle");
        row.checkIfNeeded();
        env.settle();
        EXPECT_EQ(row.updateState().kind, Case::failure);
        EXPECT_EQ(row.stateText(), "检查更新，点击重试");
        // Coming into view again in failure asks nothing.
        row.checkIfNeeded();
        env.settle();
        EXPECT_EQ(requests(AppInfoService::kVersionPath), 1);
    }
    // A failure leaves nothing behind: the next row asks when it comes into view.
    answerVersion(QStringLiteral("1.3"));
    {
        AboutUpdateRow row;
        EXPECT_EQ(row.updateState().kind, Case::checking);
        row.checkIfNeeded();
        env.settle();
        // Compares the whole state, version included, and not just its kind.
        EXPECT_EQ(row.updateState(), AboutUpdateRow::UpdateState::available(QStringLiteral("1.3")));
        // One failed request and one successful one; the count runs on from the first block.
        EXPECT_EQ(requests(AppInfoService::kVersionPath), 2);
    }
    // After a success a new row shows the answer at once and asks nothing.
    AboutUpdateRow later;
    EXPECT_EQ(later.updateState(), AboutUpdateRow::UpdateState::available(QStringLiteral("1.3")));
    later.checkIfNeeded();
    env.settle();
    EXPECT_EQ(requests(AppInfoService::kVersionPath), 2);
    // The third row adds no line: taking over a cached answer is not traced as a change of state.
    EXPECT_THAT(lines, ElementsAre("updateState checking", "updateState failed", "updateState checking", "updateState available"));
}

TEST_F(SettingsPageTest, UpdateRowRetryChecksWithForceAndTheDownloadOpensTheWebsite)
{
    sim.setOwnVersion(QStringLiteral("1.2"), QStringLiteral("7"));
    failVersion();
    AboutUpdateRow row;
    row.checkIfNeeded();
    env.settle();
    ASSERT_EQ(row.updateState().kind, Case::failure);
    // The delay keeps the request open, so the checking state can be seen after the click.
    answerVersion(QStringLiteral("1.3"), 0.5);
    clickWidget(*row.actionButton());
    EXPECT_EQ(row.updateState().kind, Case::checking);
    EXPECT_EQ(row.actionButton(), nullptr); // while checking, the row takes no click
    env.advance(1);
    ASSERT_EQ(row.updateState().kind, Case::available);
    // A forced check asks even with an answer cached.
    row.retry();
    env.advance(1);
    // The failed check, the click on retry and the forced check make three.
    EXPECT_EQ(requests(AppInfoService::kVersionPath), 3);

    // The same button that retried after a failure now opens the website, and doing so leaves the
    // state as it was.
    clickWidget(*row.actionButton());
    EXPECT_THAT(sim.recorder().urlsOpened(), ElementsAre(AppInfoService::kWebsiteURL));
    EXPECT_EQ(row.updateState().kind, Case::available);
}

// --- The about card ---

TEST_F(SettingsPageTest, AboutCardListsTheAddressesAndTheInstalledVersion)
{
    sim.setOwnVersion(QStringLiteral("2.1"), QStringLiteral("57"));
    answerVersion(QStringLiteral("2.1"));
    const auto card = shown<ContactSection>();
    const AboutInfoColumn& column = *card->column();
    EXPECT_EQ(card->titleLabel()->text(), "关于");
    EXPECT_EQ(column.websiteRow()->value(), "velmor.example.com");
    EXPECT_EQ(column.websiteRow()->url(), AppInfoService::kWebsiteURL);
    EXPECT_EQ(column.emailRow()->value(), AppInfoService::kContactEmail);
    EXPECT_EQ(column.emailRow()->url(), QStringLiteral("mailto:") + AppInfoService::kContactEmail);
    EXPECT_EQ(AboutInfoColumn::versionText(), "2.1 (57)");
    // Version and build fall back separately: with neither there is "1.0 (1)", with the version
    // alone "3.0 (1)". The text is worked out at each call, so no new card is needed.
    sim.setOwnVersion({}, {});
    EXPECT_EQ(AboutInfoColumn::versionText(), "1.0 (1)");
    sim.setOwnVersion(QStringLiteral("3.0"), {});
    EXPECT_EQ(AboutInfoColumn::versionText(), "3.0 (1)");
    env.settle();
    // The served 2.1 is newer neither than the 2.1 the card started with nor than the 3.0 set
    // since, so the result is the same with either.
    EXPECT_EQ(column.updateRow()->updateState().kind, Case::latest);

    // The whole row is the button: its empty middle opens the address too.
    ContactLinkRow& email = *column.emailRow();
    // Three points below the top edge at mid-width, away from the middle line; the next click is
    // one point from the left edge.
    clickWidget(email, QPointF(email.width() / 2.0, 3));
    clickWidget(*column.websiteRow(), QPointF(1, column.websiteRow()->height() / 2.0));
    EXPECT_THAT(sim.recorder().urlsOpened(),
                ElementsAre(QStringLiteral("mailto:") + AppInfoService::kContactEmail, AppInfoService::kWebsiteURL));
}

// A desktop that opens nothing for an address (no browser or mail program takes it): the row that
// was clicked says so where its value stood, in the interface language, and a later click that
// opens the address brings the value back. The download button does the same in its own place.
TEST_F(SettingsPageTest, ALinkThatOpensNothingSaysSoInItsRowUntilAClickOpensIt)
{
    // Needed for the English texts checked after the language change.
    installShippedTranslations();
    sim.setOwnVersion(QStringLiteral("1.2"), QStringLiteral("7"));
    answerVersion(QStringLiteral("1.3"));
    const auto card = shown<ContactSection>();
    env.settle();
    ContactLinkRow& website = *card->column()->websiteRow();
    ContactLinkRow& email = *card->column()->emailRow();
    AboutUpdateRow& update = *card->column()->updateRow();
    ASSERT_EQ(update.updateState().kind, Case::available);
    // Makes the workspace answer false to `openURL`, as if no program took the address. The number
    // returned is what later removes the fault.
    const int refusing = sim.faults().add({.service = QStringLiteral("workspace"), .call = QStringLiteral("openURL"),
                                           .answer = sim::FaultAnswer::of(platform::Value(false))});

    clickWidget(website);
    EXPECT_TRUE(website.openFailed());
    EXPECT_EQ(website.shownValue(), ContactLinkRow::kOpenFailed);
    // The message belongs to the row that was clicked; its neighbour keeps its value.
    EXPECT_EQ(email.shownValue(), AppInfoService::kContactEmail);
    clickWidget(*update.actionButton());
    EXPECT_EQ(update.actionButton()->text(), ContactLinkRow::kOpenFailed);
    EXPECT_EQ(update.stateText(), QString()); // the button takes the message's room
    // A refused open is not a failed check. The state keeps version 1.3, which is what lets the
    // text return later without another request.
    EXPECT_EQ(update.updateState().kind, Case::available);
    // Switching while the messages stand shows that they are translated again, not frozen in the
    // language of the click.
    LocalizationObserver::setLanguage(AppLanguage::en);
    EXPECT_EQ(website.shownValue(), "Could not open, click to retry");
    EXPECT_EQ(update.actionButton()->text(), "Could not open, click to retry");

    sim.faults().remove(refusing);
    clickWidget(website);
    clickWidget(*update.actionButton());
    EXPECT_FALSE(website.openFailed());
    EXPECT_EQ(website.shownValue(), "velmor.example.com");
    EXPECT_EQ(update.actionButton()->text(), "Download");
    EXPECT_EQ(update.stateText(), "New version 1.3 available");
    // Two refused and two successful attempts: the recorder notes an address even when the open is
    // answered with false.
    EXPECT_THAT(sim.recorder().urlsOpened(), ElementsAre(AppInfoService::kWebsiteURL, AppInfoService::kWebsiteURL,
                                                         AppInfoService::kWebsiteURL, AppInfoService::kWebsiteURL));
    // The language is set through a static call and not on the card, so it is put back by hand.
    LocalizationObserver::setLanguage(AppLanguage::system);
}

TEST_F(SettingsPageTest, ALongAddressIsCutToOneLineAndTheTitleStays)
{
    ContactLinkRow row(QStringLiteral("邮箱"), QStringLiteral("a-very-long-mailbox-name-for-the-team@velmor.example.com"),
                       QStringLiteral("mailto:x@velmor.example.com"));
    row.resize(200, ContactLinkRow::rowHeight());
    // U+2026 is the ellipsis. At 200 wide the address does not fit beside its title, so the shown
    // text is shortened while `value` keeps the whole address.
    EXPECT_TRUE(row.shownValue().endsWith(QChar(0x2026)));
    EXPECT_LT(row.shownValue().size(), row.value().size());
    row.resize(600, ContactLinkRow::rowHeight());
    // Widening brings back the full text, so the cut has to be worked out from the whole value at
    // each width and not from the text already cut.
    EXPECT_EQ(row.shownValue(), row.value());
}

// --- The community card ---

TEST_F(SettingsPageTest, QRTileLoadsFadesInAndCachesForTheProcess)
{
    answerQR(halves(40, 40), 0.3);
    {
        const auto card = shown<CommunitySection>();
        GroupQRCard& tile = *card->tile();
        EXPECT_EQ(tile.state().kind, LoadCase::loading);
        EXPECT_EQ(card->caption()->text(), "扫码加入社区群聊(微信)");
        env.advance(0.3);
        ASSERT_EQ(tile.state().kind, LoadCase::success);
        EXPECT_EQ(tile.state().image.size(), QSize(40, 40));
        // The fade starts when the image arrives. It is still under way 0.1 seconds later and
        // complete after 0.25 seconds in all.
        EXPECT_LT(tile.imageOpacity(), 1.0);
        env.advance(0.1);
        EXPECT_GT(tile.imageOpacity(), 0.0);
        EXPECT_LT(tile.imageOpacity(), 1.0);
        env.advance(0.15);
        EXPECT_DOUBLE_EQ(tile.imageOpacity(), 1.0);
    }
    // A later card shows the cached image at once and asks nothing.
    const auto later = shown<CommunitySection>();
    EXPECT_EQ(later->tile()->state().kind, LoadCase::success);
    // A cached image must not fade in: it is fully opaque before any time has passed.
    EXPECT_DOUBLE_EQ(later->tile()->imageOpacity(), 1.0);
    // Gives a request that should not be there time to be sent and counted.
    env.advance(1);
    EXPECT_EQ(requests(AppInfoService::kGroupQRCodePath), 1);
    // One line for two cards: neither the first loading state nor the cached image of the second
    // card is traced.
    EXPECT_THAT(lines, ElementsAre("qr image"));
}

TEST_F(SettingsPageTest, QRFailureRetriesWithForceAndRefreshShowsTheProgressIndicatorAtOnce)
{
    failQR();
    const auto card = shown<CommunitySection>();
    GroupQRCard& tile = *card->tile();
    env.settle();
    ASSERT_EQ(tile.state().kind, LoadCase::failure);
    EXPECT_EQ(tile.failureButton()->text(), "加载失败，点击重试");
    // The service's answer may carry a data-URL prefix and line breaks.
    QByteArray text = pngOf(halves(20, 10)).toBase64();
    // This inserts a backslash and an n, not a line break. The JSON parser turns them into one
    // inside the Base64 text, which the decoder then has to tolerate.
    text.insert(8, "\\n");
    // The delay leaves time to see the loading state between the click and the image.
    answerQR("data:image/png;base64," + text, 0.2);
    clickWidget(*tile.failureButton());
    EXPECT_EQ(tile.state().kind, LoadCase::loading);
    env.advance(0.5);
    ASSERT_EQ(tile.state().kind, LoadCase::success);
    EXPECT_EQ(tile.state().image.size(), QSize(20, 10));

    // A refresh shows the progress indicator at once; when it fails, the service hands back the
    // image it holds for this process, which comes in again.
    failQR();
    clickWidget(*card->refreshButton());
    // The refresh button works by raising this counter, which starts at 0.
    EXPECT_EQ(card->refreshTrigger(), 1);
    EXPECT_EQ(tile.state().kind, LoadCase::loading);
    env.settle();
    EXPECT_EQ(tile.state().kind, LoadCase::success);
    EXPECT_EQ(tile.state().image.size(), QSize(20, 10));
    // The first failure, the retry and the failed refresh. The success state above therefore comes
    // from the held image and not from the third answer.
    EXPECT_EQ(requests(AppInfoService::kGroupQRCodePath), 3);
    // Unlike the first load, a retry and a refresh each trace "loading" before their result.
    EXPECT_THAT(lines, ElementsAre("qr failed", "qr loading", "qr image", "qr loading", "qr image"));
}

TEST_F(SettingsPageTest, QRImageIsFittedWholeOnWhiteWithoutInterpolation)
{
    // A wide image: full width, centred, white above and below.
    EXPECT_EQ(GroupQRCard::fittedFrame(QSizeF(20, 10), QRectF(6, 6, 168, 168)), QRectF(6, 48, 168, 84));
    // The scale is the smaller of the two ratios and the rest is shared evenly. Here it is 168 /
    // 40 = 4.2, so the width is 42 and the left edge 6 + (168 - 42) / 2 = 69. For the wide image
    // above it is 168 / 20 = 8.4, which gives height 84 and top 48.
    EXPECT_EQ(GroupQRCard::fittedFrame(QSizeF(10, 40), QRectF(6, 6, 168, 168)), QRectF(69, 6, 42, 168));

    answerQR(halves(4, 2));
    GroupQRCard tile(0, 180);
    tile.loadIfNeeded();
    // Long enough for the fade to finish; a half-faded image would not give pure black.
    env.advance(1);
    // 360 pixels at a ratio of 2 cover the tile's 180 points, so pixel positions below are twice
    // the points and the middle edge falls at x = 180.
    QImage picture(360, 360, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    // Starts transparent, so a white pixel read below must have been painted by the tile.
    picture.fill(Qt::transparent);
    tile.render(&picture);
    // Pixels right beside the middle edge stay pure black and pure white.
    EXPECT_EQ(picture.pixelColor(178, 180), QColor(Qt::black));
    // Each source pixel covers 42 points, or 84 pixels here. Interpolation would spread grey far
    // to either side of the edge, so samples two pixels away would show it.
    EXPECT_EQ(picture.pixelColor(182, 180), QColor(Qt::white));
    // The margin above the wide image is the tile's white in the dark appearance too.
    EXPECT_EQ(picture.pixelColor(180, 60), QColor(Qt::white));
}

// --- The page ---

TEST_F(SettingsPageTest, PageStacksTheHeaderAndTheCardsInTwoTopAlignedColumns)
{
    answerVersion(QStringLiteral("1.0.0"));
    answerQR(halves(8, 8));
    const auto view = page();
    QStringList left, right;
    for (const SettingsView::PlacedCard& placed : view->cards())
        (placed.column == SettingsView::Column::left ? left : right) << placed.typeName;
    EXPECT_EQ(left.first(), "LanguageSection");
    EXPECT_EQ(left.last(), "ContactSection");
    EXPECT_EQ(right.first(), "ActionKeySection");
    EXPECT_EQ(right.last(), "CommunitySection");

    const QRectF header = view->contentFrameOf(*view->header());
    // The header spans both columns and the gap between them: 379 + 18 + 379 = 776. The right
    // column therefore starts at 22 + 379 + 18 = 419.
    EXPECT_EQ(header, QRectF(22, 20, 776, header.height()));
    // Each holds the bottom of the last card in its column, and 0 means no card yet. The first
    // card is expected 22 below the header and each later one 18 below the card before it.
    double leftY = 0, rightY = 0;
    for (const SettingsView::PlacedCard& placed : view->cards()) {
        const QRectF frame = view->contentFrameOf(*placed.card);
        SCOPED_TRACE(placed.typeName.toStdString());
        EXPECT_EQ(frame.width(), 379);
        EXPECT_EQ(frame.x(), placed.column == SettingsView::Column::left ? 22 : 419);
        double& y = placed.column == SettingsView::Column::left ? leftY : rightY;
        EXPECT_EQ(frame.y(), y ? y + 18 : header.bottom() + 22);
        y = frame.bottom();
    }
    // The content is taller than the card: it scrolls, without any scroller, down to its bottom padding.
    EXPECT_GT(view->contentHeight(), 660);
    // The longer column sets the height, with 20 of padding below it.
    EXPECT_EQ(view->contentHeight(), std::max(leftY, rightY) + 20);
    EXPECT_FALSE(view->scrollArea()->verticalScrollBar()->isVisibleTo(view.get()));
    EXPECT_EQ(view->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Far past the end on purpose: the offset must stop where the content's bottom meets the
    // bottom of the 660 high view.
    view->scrollTo(1e6);
    EXPECT_EQ(view->scrollOffset(), view->contentHeight() - 660);
    EXPECT_EQ(view->feather()->bandWidth(), 50);

    // One request each when the page comes into view.
    env.settle();
    EXPECT_EQ(requests(AppInfoService::kVersionPath), 1);
    EXPECT_EQ(requests(AppInfoService::kGroupQRCodePath), 1);
}

TEST_F(SettingsPageTest, ClicksPassTheFeatherAndReachTheControlUnderThem)
{
    const auto view = page();
    ContactLinkRow& website = *view->card<ContactSection>()->column()->websiteRow();
    view->scrollToVisible(website);
    const QRectF frame = view->frameOf(website);
    // The row must lie wholly inside the view first, or the click at its centre could miss it.
    ASSERT_GE(frame.top(), 0);
    ASSERT_LE(frame.bottom(), 660);
    view->click(frame.center());
    EXPECT_THAT(sim.recorder().urlsOpened(), ElementsAre(AppInfoService::kWebsiteURL));
    // A row under the bottom feather is still clicked.
    view->scrollTo(frame.top() + view->scrollOffset() - (660 - 30));
    // The scroll puts the row's top at 630 in a view 660 high, inside the feather's band of 50.
    // The frame is asked for again because the scroll has moved the row.
    view->click(view->frameOf(website).center());
    EXPECT_EQ(sim.recorder().urlsOpened().size(), 2);
}

TEST_F(SettingsPageTest, RightToLeftPutsTheFirstColumnOnTheRight)
{
    const auto view = page();
    view->setLayoutDirection(Qt::RightToLeft);
    // The layout is run by hand after the direction change, so the positions read below belong to
    // the new direction.
    view->layOut();
    // The columns trade places: the first now starts at 419 and the second at 22.
    EXPECT_EQ(view->contentFrameOf(*view->card<LanguageSection>()).x(), 419);
    EXPECT_EQ(view->contentFrameOf(*view->card<CommunitySection>()).x(), 22);
}

TEST_F(SettingsPageTest, ALanguageSwitchRedrawsInPlaceKeepingTheStates)
{
    installShippedTranslations();
    sim.setOwnVersion(QStringLiteral("1.2"), QStringLiteral("7"));
    answerVersion(QStringLiteral("1.3"));
    // A failed tile and an available update give both cards a state that a rebuild or a new
    // request could lose.
    failQR();
    const auto view = page();
    env.settle();
    ContactSection* about = view->card<ContactSection>();
    CommunitySection* community = view->card<CommunitySection>();
    AboutUpdateRow* update = about->column()->updateRow();
    const QString description = view->header()->descriptionLabel()->text();

    view->card<LanguageSection>()->setSelectedLanguage(AppLanguage::en);
    env.settle();
    // The same pointers before and after mean that the cards were retranslated in place and not
    // built again.
    EXPECT_EQ(view->card<ContactSection>(), about);
    EXPECT_EQ(about->column()->updateRow(), update);
    EXPECT_EQ(about->titleLabel()->text(), "About");
    EXPECT_EQ(about->column()->websiteRow()->title(), "Website");
    EXPECT_EQ(update->stateText(), "New version 1.3 available");
    EXPECT_EQ(update->actionButton()->text(), "Download");
    EXPECT_EQ(community->tile()->state().kind, LoadCase::failure);
    EXPECT_EQ(community->tile()->failureButton()->text(), "Failed to load, click to retry");
    EXPECT_NE(view->header()->descriptionLabel()->text(), description);
    // The display name is never translated.
    EXPECT_EQ(view->header()->nameLabel()->text(), AboutAppInfoBlock::displayName());
    // The language switch itself must not ask the service again.
    EXPECT_EQ(requests(AppInfoService::kVersionPath), 1);
    LocalizationObserver::setLanguage(AppLanguage::system);
}

// A language chosen while the page is open: every row is laid out again for its new title, which
// takes one line wherever the row leaves room for that line and fits whole inside its row.
TEST_F(SettingsPageTest, ALanguageChosenOnThePageLaysEveryRowOutForItsNewTitle)
{
    installShippedTranslations();
    const auto view = page();
    // The page is really shown, so that layouts run and visibility is meaningful, but without a
    // window on screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    // One page goes through all the languages, so each layout starts from the sizes left by the
    // language before. Arabic also turns the page right to left and the next one turns it back.
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::ru, AppLanguage::ar, AppLanguage::fr, AppLanguage::es,
                                       AppLanguage::en, AppLanguage::ja}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        view->card<LanguageSection>()->setSelectedLanguage(language);
        env.settle();
        // The layouts hear of new titles through posted events, one level at a time.
        for (int pass = 0; pass < 20; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        int rows = 0;
        for (const QWidget* child : view->findChildren<QWidget*>()) { // rows are no QObject of their own
            const auto* row = dynamic_cast<const SettingsRow*>(child);
            // Hidden rows are skipped, since their layout says nothing about what a user sees.
            if (!row || !row->isVisibleTo(view.get())) continue;
            ++rows;
            const QLabel* title = row->rowTitle()->titleLabel();
            SCOPED_TRACE(title->text().toStdString());
            // At the greatest possible width nothing wraps, so this is the height of the title on
            // one line.
            const int oneLine = title->heightForWidth(QWIDGETSIZE_MAX);
            // A title with room for its full text must not wrap. A narrower one may, and is then
            // held to the two checks below.
            if (title->width() >= title->sizeHint().width()) {
                EXPECT_EQ(title->heightForWidth(title->width()), oneLine);
            }
            // Catches a title still at its old height after a longer text has wrapped onto more
            // lines.
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
            // The title's rectangle is mapped into the row's coordinates, as its own position is
            // relative to its direct parent.
            EXPECT_TRUE(row->rect().contains(QRect(title->mapTo(row, QPoint(0, 0)), title->size())));
        }
        // Guards the loop: had no row been found, the checks inside it would have passed without
        // running.
        EXPECT_GT(rows, 20);
    }
    LocalizationObserver::setLanguage(AppLanguage::system);
}

// Right to left, the header's Latin name stands at the leading edge, the right, as the page does.
TEST_F(SettingsPageTest, TheHeaderNameStandsAtTheLeadingEdgeInEitherDirection)
{
    const auto view = page();
    QLabel* name = view->header()->nameLabel();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        view->setLayoutDirection(direction);
        view->layOut();
        const QImage picture = name->grab().toImage();
        // The average x of the dark pixels tells where the name was drawn, whatever alignment the
        // label reports.
        double sumX = 0;
        int ink = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) > 128 && qGray(picture.pixel(x, y)) < 128) { // the dark name, not its ground
                    sumX += x;
                    ++ink;
                }
        // Keeps the average from dividing by zero if nothing dark was drawn.
        ASSERT_GT(ink, 0);
        // The quarter limits below rest on this. A name narrower than a quarter of the picture
        // that stands at one edge has its average inside that quarter, while a centred one is near
        // the half.
        ASSERT_GT(picture.width(), 4 * name->fontMetrics().horizontalAdvance(name->text()));
        if (direction == Qt::RightToLeft) {
            EXPECT_GT(sumX / ink, picture.width() * 0.75);
        } else {
            EXPECT_LT(sumX / ink, picture.width() * 0.25);
        }
    }
}

TEST_F(SettingsPageTest, HeaderNamesTheAppByItsDisplayNameFirst)
{
    struct Row {
        std::optional<QString> display;
        std::optional<QString> localized;
        QString expected;
    };
    // Read before any names are set, so it gives the last fallback.
    const QString bundleName = AboutAppInfoBlock::displayName(); // the bundle's name
    // The localized name comes first, then the display name, then the bundle's. An empty name
    // counts as present and stops the search; an absent one passes it on.
    const Row rows[] = {
        {QStringLiteral("Velmor Pro"), QStringLiteral("维尔莫"), QStringLiteral("维尔莫")},
        {QStringLiteral("Velmor Pro"), std::nullopt, QStringLiteral("Velmor Pro")},
        {QString(), std::nullopt, QString()}, // an empty name is used as it is
        {std::nullopt, std::nullopt, bundleName},
    };
    for (const Row& r : rows) {
        sim.setOwnDisplayNames(r.display, r.localized);
        AboutAppInfoBlock block;
        EXPECT_EQ(block.nameLabel()->text(), r.expected);
    }
}

// The header shows Velmor's own icon in its square: the tile's blue, where an empty header would show
// its own background.
TEST_F(SettingsPageTest, TheHeaderShowsVelmorsIcon)
{
    AboutAppInfoBlock block;
    // No layout surrounds the block here, so it is given its preferred size before it is drawn.
    block.resize(block.sizeHint());
    const QImage shot = block.grab().toImage();
    const QRectF square = block.iconFrame();
    // The sample lies a fifth of the way across the square and 85 percent of the way down. The
    // colour is checked by wide limits on blue and red, not by an exact value.
    const QColor tile = shot.pixelColor((square.topLeft() + QPointF(0.2 * square.width(), 0.85 * square.height())).toPoint());
    EXPECT_GT(tile.blue(), 180) << tile.name().toStdString();
    EXPECT_LT(tile.red(), 140) << tile.name().toStdString();
    EXPECT_FALSE(AboutAppInfoBlock::applicationIcon().isNull());
}

TEST_F(SettingsPageTest, AReopenedPageReadsTheDefaultsAfresh)
{
    auto first = page();
    // A click that leaves false in the store means the switch was on before it.
    clickWidget(*first->card<GeneralSection>()->dockRow()->toggle());
    EXPECT_EQ(defaults::boolean(QStringLiteral("app.showDock")), false);
    first.reset();
    // Written with no page alive, so the new value can reach the second page from the store and
    // not through the first, which last showed false.
    defaults::set(QStringLiteral("app.showDock"), true);
    const auto second = page();
    EXPECT_TRUE(second->card<GeneralSection>()->dockRow()->toggle()->isChecked());
}

} // namespace
} // namespace velmor::test
