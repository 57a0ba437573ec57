/*
 * Checks how a shared service fetches a version string and a QR image over HTTP: what it caches,
 * what it hands back on failure and which log line each failure leaves. Two fixtures install their
 * own transport, one scripted and run in virtual time, the other real and talking to a small
 * server on the loopback interface. A test scripts the reply first, then fetches with a recording
 * sink, then lets the environment or the event loop run before it looks at the recorded values.
 * Since the service and the installed transport are shared, both fixtures put the previous
 * transport back when they end.
 */
#include "services/AppInfoService.h"

#include "platform/defaults/Defaults.h"
#include "platform/sim/FakeHttpTransport.h"
#include "platform/system/NetworkHttpTransport.h"
#include "support/SimEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace velmor {
namespace {

using platform::Value;

// Draws a solid black picture and encodes it in memory, so the tests need no image files. The size
// matters only to the test of the side limit; the QR tests rely on the default 8 by 8.
QByteArray pngBytes(int width = 8, int height = 8)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The version is pasted into the JSON without escaping. A caller who wants a line break in the
// decoded value therefore writes "\\n" in C++, which puts a backslash and an n into the body for
// the JSON parser to turn into a newline; a raw newline would make the body invalid JSON.
QByteArray versionBody(const QString& version) { return QStringLiteral(R"({"code":0,"message":"ok","data":{"appCode":"velmor","appVersion":"%1"}})").arg(version).toUtf8(); }

// The first literal ends with the opening quote of the value and the second begins with its
// closing quote, so `text` becomes a JSON string. It must not contain a bare quote, and its
// escapes are resolved by the JSON parser.
QByteArray qrBody(const QByteArray& text) { return R"({"code":0,"data":{"groupQrcode":")" + text + R"("}})"; }

// Records the answers a completion receives.
template <class T>
struct Answers {
    // One entry for each call of the completion, so the size tells how often it ran. An empty
    // optional means it was called with nothing, which is different from not being called.
    std::vector<std::optional<T>> values;
    // The returned function keeps `this`, so the Answers object has to stay alive, at the same
    // address, until the completion has run.
    auto sink()
    {
        return [this](const std::optional<T>& v) { values.push_back(v); };
    }
};

// The service against a scripted transport, in virtual time.
class AppInfoServiceTest : public test::SimTest {
protected:
    // Members are built before this body runs, so `transport` is complete when it is installed.
    // The destructor's body likewise runs before the members go, so the installed pointer is
    // replaced while the transport still exists.
    AppInfoServiceTest() { previous = system::installHttpTransport(&transport); }
    ~AppInfoServiceTest() override { system::installHttpTransport(previous); }

    // Sets the reply for requests to `path` from now on, with `delay` in virtual seconds. A
    // request already under way keeps the reply it was sent with, which the test with two
    // overlapping fetches depends on.
    void answer(const char* path, int status, const QByteArray& body, double delay = 0)
    {
        transport.answer(QString::fromLatin1(path), {status, body, delay, false});
    }

    AppInfoService& service = AppInfoService::shared();
    sim::FakeHttpTransport transport;
    system::HttpTransport* previous = nullptr;
};

// Three fetches share one `answers`, which grows to 1, 2 and 3 entries while the request count
// goes 1, 1, 2: the middle fetch costs no request.
TEST_F(AppInfoServiceTest, AVersionIsFetchedTrimmedAndThenAnsweredFromTheCache)
{
    // After JSON decoding the value is a space, 2.1.0 and a newline; the service has to trim both
    // ends before it answers and caches.
    answer(AppInfoService::kVersionPath, 200, versionBody(" 2.1.0\\n"));
    Answers<QString> answers;
    service.fetchLatestVersion(false, answers.sink());
    EXPECT_TRUE(answers.values.empty()) << "a request answers later, on main";
    env.settle();
    ASSERT_EQ(answers.values.size(), 1u);
    EXPECT_EQ(answers.values[0], QString("2.1.0"));
    EXPECT_EQ(service.cachedLatestVersion(), QString("2.1.0"));

    const auto requests = transport.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url.toString(), "https://velmor.example.com/open/api/v1/app/version?appCode=velmor");
    EXPECT_EQ(requests[0].timeout, 10);
    // 4 << 20 is 4194304 bytes, the number that the log line for an oversized body names in the
    // tests below.
    EXPECT_EQ(requests[0].maxBodyBytes, 4 << 20);

    // Cached: at once, before returning, without a request.
    service.fetchLatestVersion(false, answers.sink());
    ASSERT_EQ(answers.values.size(), 2u);
    EXPECT_EQ(answers.values[1], QString("2.1.0"));
    EXPECT_EQ(transport.requests().size(), 1u);

    // Forced: a new request, whose failure hands back the cached version.
    answer(AppInfoService::kVersionPath, 500, "oops");
    service.fetchLatestVersion(true, answers.sink());
    env.settle();
    ASSERT_EQ(answers.values.size(), 3u);
    EXPECT_EQ(answers.values[2], QString("2.1.0"));
    EXPECT_EQ(transport.requests().size(), 2u);
    // The caller received a version, so this log line is what tells that the forced request
    // failed.
    EXPECT_TRUE(env.hasLog("[AppInfoService] 响应异常 path=/open/api/v1/app/version"));
}

// Each row expects one call with nothing, one exact log line and a cache still empty. The fetches
// are not forced, so a body accepted by mistake would fill the cache and the rows after it would
// be answered without a request; the cache check at the end of the loop catches that.
TEST_F(AppInfoServiceTest, EveryBadAnswerIsOneLogLineAndNoVersion)
{
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        const char* log;
    };
    // The line for a response that arrived but was rejected. The last row expects another one,
    // because there the transport itself reports the failure.
    const char* bad = "[AppInfoService] 响应异常 path=/open/api/v1/app/version";
    // The 500 and 304 rows carry a valid version, so only the status can reject them. The blank
    // version becomes whitespace after decoding and is empty once trimmed. The last body is
    // 4194305 spaces, one byte over the limit.
    const std::vector<Case> cases = {
        {"code not 0", 200, R"({"code":1,"data":{"appVersion":"2.0"}})", bad},
        {"code missing", 200, R"({"data":{"appVersion":"2.0"}})", bad},
        {"code as text", 200, R"({"code":"0","data":{"appVersion":"2.0"}})", bad},
        {"not JSON", 200, "<html>", bad},
        {"an array", 200, "[]", bad},
        {"no data", 200, R"({"code":0})", bad},
        {"null data", 200, R"({"code":0,"data":null})", bad},
        {"no version", 200, R"({"code":0,"data":{"appCode":"velmor"}})", bad},
        {"blank version", 200, versionBody(" \\n\\t "), bad},
        {"version as number", 200, R"({"code":0,"data":{"appVersion":2}})", bad},
        {"message as number", 200, R"({"code":0,"message":5,"data":{"appVersion":"2.0"}})", bad},
        {"status 500", 500, versionBody("2.0"), bad},
        {"status 304", 304, versionBody("2.0"), bad},
        {"empty body", 204, "", bad},
        {"body over the limit", 200, QByteArray((4 << 20) + 1, ' '),
         "[AppInfoService] 请求失败 path=/open/api/v1/app/version error=The response body is larger than 4194304 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check below compares all matching lines in the log, so a line left from the previous
        // row would make it fail.
        env.log.clear();
        answer(AppInfoService::kVersionPath, c.status, c.body);
        Answers<QString> answers;
        service.fetchLatestVersion(false, answers.sink());
        env.settle();
        EXPECT_EQ(answers.values, std::vector<std::optional<QString>>{std::nullopt});
        EXPECT_EQ(env.log.matching("[AppInfoService]"), QStringList{c.log});
        EXPECT_FALSE(service.cachedLatestVersion());
    }
    // Unknown keys and a null message are fine.
    answer(AppInfoService::kVersionPath, 200, R"({"code":0,"message":null,"extra":[1],"data":{"appVersion":"3","x":1}})");
    Answers<QString> answers;
    service.fetchLatestVersion(false, answers.sink());
    env.settle();
    EXPECT_EQ(answers.values.at(0), QString("3"));
}

TEST_F(AppInfoServiceTest, AHangingServiceEndsAtTheTimeOut)
{
    Answers<QString> answers;
    service.fetchLatestVersion(false, answers.sink()); // no answer scripted: it hangs
    env.advance(9.999);
    EXPECT_TRUE(answers.values.empty());
    env.advance(0.001);
    EXPECT_EQ(answers.values, std::vector<std::optional<QString>>{std::nullopt});
    EXPECT_TRUE(env.hasLog("[AppInfoService] 请求失败 path=/open/api/v1/app/version error=The request timed out."));
}

// Two unforced fetches overlap. The first takes 2 s and brings 1.0, the second takes 0.5 s and
// brings 1.1. Each caller gets its own reply, and the cache ends with 1.0, because the reply that
// arrives last wins, not the request made last.
TEST_F(AppInfoServiceTest, ANonForcedFailureAnswersNothingEvenWhenAnotherCallFilledTheCache)
{
    answer(AppInfoService::kVersionPath, 200, versionBody("1.0"), 2.0);
    Answers<QString> slow, fast;
    service.fetchLatestVersion(false, slow.sink());
    answer(AppInfoService::kVersionPath, 200, versionBody("1.1"), 0.5);
    service.fetchLatestVersion(false, fast.sink());
    env.advance(1);
    EXPECT_EQ(fast.values, std::vector<std::optional<QString>>{QString("1.1")});
    env.advance(1);
    EXPECT_EQ(slow.values, std::vector<std::optional<QString>>{QString("1.0")});
    EXPECT_EQ(service.cachedLatestVersion(), QString("1.0"));

    answer(AppInfoService::kVersionPath, 200, R"({"code":7})");
    Answers<QString> failed;
    // Forced, since an unforced fetch would be served from the cache and never meet the bad reply.
    // It gets the cached 1.0, and the count of three requests shows that it did go out.
    service.fetchLatestVersion(true, failed.sink());
    env.settle();
    EXPECT_EQ(failed.values, std::vector<std::optional<QString>>{QString("1.0")});
    EXPECT_EQ(transport.requests().size(), 3u);
}

TEST_F(AppInfoServiceTest, TheServiceAddressIsASetting)
{
    struct Case {
        QString base;
        std::optional<QString> url; // none: no request, a log line instead
    };
    // A base path is kept and its trailing slash does not double the one that follows. Plain http
    // is accepted for the two loopback hosts and refused for another host; ftp, a base with user
    // and password, and an empty base are refused too.
    const std::vector<Case> cases = {
        {"https://updates.example.org", "https://updates.example.org/open/api/v1/app/version?appCode=velmor"},
        {"https://updates.example.org/api/", "https://updates.example.org/api/open/api/v1/app/version?appCode=velmor"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/open/api/v1/app/version?appCode=velmor"},
        {"http://localhost:9", "http://localhost:9/open/api/v1/app/version?appCode=velmor"},
        {"http://updates.example.org", std::nullopt},
        {"ftp://updates.example.org", std::nullopt},
        {"https://user:pw@updates.example.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        env.log.clear();
        transport.answer(QString::fromLatin1(AppInfoService::kVersionPath), {200, versionBody("1")});
        // The transport keeps the requests of earlier rows, so each row compares with the count it
        // started from.
        const size_t before = transport.requests().size();
        defaults::set("app.serviceBaseURL", Value(c.base));
        Answers<QString> answers;
        // Forced, because the first row already leaves a version in the cache and an unforced
        // fetch would send nothing.
        service.fetchLatestVersion(true, answers.sink());
        EXPECT_TRUE(answers.values.empty());
        env.advance(AppInfoService::kRequestTimeout); // paths without an answer end at the time-out
        ASSERT_EQ(answers.values.size(), 1u);
        if (c.url) {
            ASSERT_EQ(transport.requests().size(), before + 1);
            EXPECT_EQ(transport.requests().back().url.toString(), *c.url);
        } else {
            EXPECT_EQ(transport.requests().size(), before);
            // Only the start of the line is compared, so the wording of the error stays open.
            EXPECT_EQ(env.log.matching("[AppInfoService] 请求失败 path=/open/api/v1/app/version error=").size(), 1);
        }
    }
}

TEST_F(AppInfoServiceTest, TheQRCodeIsDecodedFromItsBase64Text)
{
    const QByteArray png = pngBytes();
    const QByteArray b64 = png.toBase64();
    // Breaks the base64 after 10 and after 20 characters with escapes that decode to a newline and
    // to a space with CR LF. The decoder must drop whitespace inside the text as well as the data
    // prefix; the next line adds more around the whole.
    QByteArray wrapped = "data:image/png;base64," + b64.left(10) + "\\n" + b64.mid(10, 10) + " \\r\\n" + b64.mid(20);
    answer(AppInfoService::kGroupQRCodePath, 200, qrBody("  " + wrapped + "\\n"));
    Answers<QImage> answers;
    service.fetchGroupQRCode(false, answers.sink());
    env.settle();
    ASSERT_EQ(answers.values.size(), 1u);
    ASSERT_TRUE(answers.values[0]);
    EXPECT_EQ(answers.values[0]->size(), QSize(8, 8));
    ASSERT_TRUE(service.cachedGroupQRCode());
    EXPECT_EQ(transport.requests().at(0).url.path(), "/open/api/v1/app/group-qrcode");

    // Failures keep the image already shown; a forced call hands it back.
    const std::vector<std::pair<const char*, QByteArray>> bad = {
        {"upper-case DATA: prefix", "DATA:image/png;base64," + b64},
        {"incomplete padding", b64.left(b64.size() - 1)},
        {"not base64", "@@@@"},
        {"base64 of no image", QByteArray("hello world!").toBase64()},
        {"truncated image", png.left(png.size() / 2).toBase64()},
        {"data: without comma", "data:" + b64},
    };
    // Each row departs from the good text in one way. Dropping the last base64 character, for
    // instance, leaves a length that is not a multiple of four.
    for (const auto& [what, text] : bad) {
        SCOPED_TRACE(what);
        env.log.clear();
        answer(AppInfoService::kGroupQRCodePath, 200, qrBody(text));
        Answers<QImage> forced, plain;
        service.fetchGroupQRCode(true, forced.sink());
        env.settle();
        ASSERT_EQ(forced.values.size(), 1u);
        EXPECT_TRUE(forced.values[0]) << "the cached image";
        EXPECT_EQ(env.log.matching("[AppInfoService]"), QStringList{"[AppInfoService] 响应异常 path=/open/api/v1/app/group-qrcode"});
        EXPECT_TRUE(service.cachedGroupQRCode());
        // Tells apart the two stages of decoding. The rows labelled "base64 of no image" and
        // "truncated image" hold valid base64, so the text decodes and the failure comes from the
        // image; the others already fail as text. The expectation is read from the start of the
        // label, so renaming a row can change it.
        EXPECT_EQ(AppInfoService::decodeQRCodeText(QString::fromLatin1(text)).has_value(),
                  QByteArray(what).startsWith("base64") || QByteArray(what).startsWith("truncated"));
    }
}

// A side of exactly kMaxImageSide passes and one pixel more fails, in width and in height. The
// other side stays at 1, so it is the length of a side that is tested and not the number of
// pixels.
TEST_F(AppInfoServiceTest, OversizedImagesAreRefused)
{
    EXPECT_TRUE(AppInfoService::decodeImage(pngBytes(AppInfoService::kMaxImageSide, 1)));
    EXPECT_FALSE(AppInfoService::decodeImage(pngBytes(AppInfoService::kMaxImageSide + 1, 1)));
    EXPECT_FALSE(AppInfoService::decodeImage(pngBytes(1, AppInfoService::kMaxImageSide + 1)));
    EXPECT_FALSE(AppInfoService::decodeImage(QByteArray()));
}

TEST(AppInfoServiceVersionTest, VersionsCompareComponentByComponent)
{
    struct Case {
        const char* a;
        const char* b;
        // What isVersion(a, b) must return: true only if `a` is strictly newer, so equal versions
        // give false both ways.
        bool newer;
    };
    // Number parts compare by value, so 1.10 beats 1.9. Absent parts count as zero, as 2 against
    // 2.0.0 shows, and empty parts are skipped, so 1..2 is read as 1.2. Letters compare without
    // regard to case: B beats a. The twenty nines do not fit in 64 bits and must still come out
    // greater than 1. The pair 01.4 and 1.3 is newer in neither direction.
    const std::vector<Case> cases = {
        {"1.10", "1.9", true},    {"1.9", "1.10", false},  {"2", "2.0.0", false},  {"2.0.0", "2", false},
        {"1.2.1", "1.2", true},   {"1.2", "1.2.1", false}, {"1.2", "1.2", false},  {"1.2b", "1.2a", true},
        {"1.2a", "1.2b", false},  {"01.4", "1.3", false},  {"1.3", "01.4", false}, {"1..2", "1.1", true},
        {".2.", "2", false},      {"", "", false},         {"...", "", false},     {"1", "", true},
        {"", "0.1", false},       {"+2", "1", true},       {"-1", "0", false},     {"1.2.10b", "1.2.9b", true},
        {"1.B", "1.a", true},     {"99999999999999999999", "1", true}, {"1.0-beta", "1.0-alpha", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(AppInfoService::isVersion(c.a, c.b), c.newer);
    }
}

// --- The real transport against a local HTTP server ---

// A tiny HTTP/1.1 server on 127.0.0.1 that answers each path as scripted. It runs on the test's
// thread, inside the event loop the test pumps.
class LocalServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        // The request is recorded but gets no response, so only the client's time-out can end it.
        bool hang = false;
        // When false the Content-Length header is left out. The client then cannot know the size
        // beforehand and learns the end of the body from the closed connection.
        bool sendLength = true;
    };

    LocalServer()
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; base() reads
        // back which one it was.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Takes what is waiting in a loop, since several connections may have queued up by the
            // time the signal is handled.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                sockets.push_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { serve(socket); });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    void reply(const QString& path, Reply r) { replies[path] = std::move(r); }
    QStringList requestLines;

private:
    // A request may arrive in pieces, so bytes collect per socket until the blank line that ends
    // the headers. What follows is dropped, which is enough for the GET requests sent here.
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = pending[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        const QByteArray head = buffer.left(buffer.indexOf("\r\n\r\n"));
        buffer.clear();
        // Splitting at the newline leaves the carriage return on each line; trimmed() below
        // removes it from the request line.
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray requestLine = lines.value(0).trimmed();
        requestLines << QString::fromLatin1(requestLine);
        const QString target = QString::fromLatin1(requestLine.split(' ').value(1));
        // The second word of the request line is path and query together. QUrl cuts the query off,
        // so "/open/api/v1/app/version?appCode=velmor" finds the reply stored for
        // "/open/api/v1/app/version".
        const QString path = QUrl(target).path();
        auto it = replies.find(path);
        if (it == replies.end() || it->second.hang) return; // never answers
        const Reply& r = it->second;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: application/json\r\n";
        if (r.sendLength) response += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        response += "Connection: close\r\n\r\n";
        socket->write(response);
        socket->write(r.body);
        // Qt sends the bytes still waiting to be written before it closes. The close also marks
        // the end of a body sent without a length.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    std::vector<QPointer<QTcpSocket>> sockets;
    std::map<QTcpSocket*, QByteArray> pending;
    std::map<QString, Reply> replies;
};

// Sockets run on Qt's event loop in real time, while the completions and the time-out run on the
// virtual clock. A test has to drive both.
class AppInfoServiceNetworkTest : public test::SimTest {
protected:
    AppInfoServiceNetworkTest()
    {
        previous = system::installHttpTransport(&transport);
        // The server is a member and already listens here, so its port is known before the first
        // fetch reads the setting.
        defaults::set("app.serviceBaseURL", Value(server.base()));
    }
    ~AppInfoServiceNetworkTest() override { system::installHttpTransport(previous); }

    // Runs Qt's event loop (the sockets) and the virtual main queue until `done`, with a generous
    // guard so a broken transport fails the test instead of hanging it.
    bool pumpUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer guard(20000);
        while (!done()) {
            if (guard.hasExpired()) return false;
            // Socket work comes first, for at most 5 ms a round; settle() then runs what that work
            // queued for the virtual main thread. With only one of the two an answer would not get
            // through.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            env.settle();
        }
        return true;
    }

    // Fetches and waits for the completion. The result is empty both when the service answered
    // nothing and when no answer came, but the second case has already failed the test.
    std::optional<QString> fetchVersion(bool force = false)
    {
        Answers<QString> answers;
        service.fetchLatestVersion(force, answers.sink());
        EXPECT_TRUE(pumpUntil([&] { return !answers.values.empty(); })) << "no answer";
        EXPECT_EQ(answers.values.size(), 1u);
        return answers.values.empty() ? std::nullopt : answers.values[0];
    }

    LocalServer server;
    system::NetworkHttpTransport transport;
    system::HttpTransport* previous = nullptr;
    AppInfoService& service = AppInfoService::shared();
};

TEST_F(AppInfoServiceNetworkTest, ARealRequestFetchesTheVersionAndTheQRCode)
{
    server.reply("/open/api/v1/app/version", {200, versionBody("3.4.5")});
    EXPECT_EQ(fetchVersion(), QString("3.4.5"));
    EXPECT_EQ(server.requestLines, QStringList{"GET /open/api/v1/app/version?appCode=velmor HTTP/1.1"});

    server.reply("/open/api/v1/app/group-qrcode", {200, qrBody("data:image/png;base64," + pngBytes().toBase64())});
    Answers<QImage> images;
    service.fetchGroupQRCode(false, images.sink());
    ASSERT_TRUE(pumpUntil([&] { return !images.values.empty(); }));
    ASSERT_TRUE(images.values[0]);
    EXPECT_EQ(images.values[0]->width(), 8);
}

// No row yields a version, so the cache stays empty and each unforced fetch really reaches the
// server. The two huge bodies are 5242880 bytes, over the limit of 4194304, and must end with the
// same error whether or not the size was announced.
TEST_F(AppInfoServiceNetworkTest, RealFailuresEndWithNoVersion)
{
    struct Case {
        const char* what;
        LocalServer::Reply reply;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"code not 0", {200, R"({"code":3,"data":{"appVersion":"2"}})"}, "响应异常"},
        {"bad JSON", {200, "{\"code\":0,"}, "响应异常"},
        {"status 500", {500, versionBody("2")}, "响应异常"},
        {"huge body with its length", {200, QByteArray(5 << 20, 'x')}, "请求失败 path=/open/api/v1/app/version error=The response body is larger than 4194304 bytes."},
        {"huge body without a length", {200, QByteArray(5 << 20, 'x'), false, false},
         "请求失败 path=/open/api/v1/app/version error=The response body is larger than 4194304 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.log.clear();
        server.reply("/open/api/v1/app/version", c.reply);
        EXPECT_EQ(fetchVersion(), std::nullopt);
        // One line in total from the service, and below it that this line is the expected one.
        EXPECT_EQ(env.log.matching("[AppInfoService]").size(), 1);
        EXPECT_EQ(env.log.matching(QString::fromUtf8(c.log)).size(), 1) << env.logLines().join("\n").toStdString();
    }
}

TEST_F(AppInfoServiceNetworkTest, ARequestTheServerNeverAnswersEndsAtTheTimeOutOfTheDispatchClock)
{
    server.reply("/open/api/v1/app/version", {200, {}, true});
    Answers<QString> answers;
    service.fetchLatestVersion(false, answers.sink());
    // Waits until the server has read the request, so that the clock is moved only with the
    // request truly on its way.
    ASSERT_TRUE(pumpUntil([&] { return !server.requestLines.isEmpty(); }));
    env.advance(9.9);
    // Gives the real sockets up to 5 ms in each of 20 rounds, so an answer that came too early
    // would show before the check. The 0.1 s below then completes the 10 virtual seconds.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    env.settle();
    EXPECT_TRUE(answers.values.empty());
    env.advance(0.1);
    ASSERT_TRUE(pumpUntil([&] { return !answers.values.empty(); }));
    EXPECT_EQ(answers.values, std::vector<std::optional<QString>>{std::nullopt});
    EXPECT_TRUE(env.hasLog("[AppInfoService] 请求失败 path=/open/api/v1/app/version error=The request timed out."));
}

TEST_F(AppInfoServiceNetworkTest, NoServerListeningIsATransportFailure)
{
    // Replaces the fixture's server address with a port on which nothing is expected to listen.
    // The error text comes from the network layer, so only the start of the log line is compared.
    defaults::set("app.serviceBaseURL", Value(QStringLiteral("http://127.0.0.1:1")));
    EXPECT_EQ(fetchVersion(), std::nullopt);
    EXPECT_EQ(env.log.matching("[AppInfoService] 请求失败 path=/open/api/v1/app/version error=").size(), 1);
}

} // namespace
} // namespace velmor
