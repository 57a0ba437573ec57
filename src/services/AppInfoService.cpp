/*
 * Fetches a version text and a QR-code image over HTTP, and orders version numbers. Both public
 * fetches run through the template fetch, which answers from the cache or calls request; request
 * gets its address from serviceURL, sends a GET and passes a 2xx body to decodeEnvelope. Back in
 * fetch, the wanted text is taken from the data object, converted by the extract function it was
 * given and cached before the completion runs. Failures travel up as empty optionals, while their
 * reasons go only to the log. isVersion stands apart and needs neither network nor instance.
 */
#include "services/AppInfoService.h"

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/json/JsonCoding.h"
#include "platform/system/HttpTransport.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageReader>
#include <QUrlQuery>

namespace velmor {

namespace {

// The request URL for a path, or none with the reason when the configured address is unusable. Only
// HTTPS leaves the machine; plain HTTP is accepted for a service on this machine (a local test
// server).
std::optional<QUrl> serviceURL(const QString& path, QString* why)
{
    // The default applies only when the setting is absent; a stored blank text stays blank and
    // ends in the refusal below.
    const QString base = defaults::string(QStringLiteral("app.serviceBaseURL")).value_or(AppInfoService::kDefaultBaseURL).trimmed();
    if (base.isEmpty()) {
        *why = QStringLiteral("The service address is not configured.");
        return std::nullopt;
    }
    QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QHostAddress host(url.host());
    const bool local = url.host().compare(u"localhost", Qt::CaseInsensitive) == 0 || host.isLoopback();
    if (!url.isValid() || url.host().isEmpty() || !(scheme == u"https" || (scheme == u"http" && local)) ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        *why = QStringLiteral("The service address \"%1\" is not a usable HTTPS address.").arg(base);
        return std::nullopt;
    }
    QString prefix = url.path();
    while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    url.setPath(prefix + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("appCode"), QStringLiteral("velmor"));
    url.setQuery(query);
    return url;
}

// The envelope {"code": integer, "message": text?, "data": object?} with the fetch's data record
// {"appCode": text?, <field>: text?}; wrong types anywhere fail it, unknown keys do not.
std::optional<QJsonObject> decodeEnvelope(const QByteArray& body, const QString& dataField)
{
    const auto document = json::parse(body);
    if (!document || !document->isObject()) return std::nullopt;
    json::ObjectReader envelope(document->object());
    const int64_t code = envelope.integer<int64_t>(QStringLiteral("code"));
    // The value is not needed; reading it lets the reader record a wrong type, which the ok()
    // check at the end turns into a failure.
    envelope.optionalString(QStringLiteral("message"));
    QJsonObject data;
    const QJsonValue rawData = envelope.object().value(QStringLiteral("data"));
    // A missing or null "data" is still a successful envelope and yields an empty object; fetch
    // then fails it for lacking the field.
    if (!rawData.isUndefined() && !rawData.isNull()) {
        if (!rawData.isObject()) return std::nullopt;
        json::ObjectReader dataReader(rawData.toObject());
        dataReader.optionalString(QStringLiteral("appCode"));
        dataReader.optionalString(dataField);
        if (!dataReader.ok()) return std::nullopt;
        data = rawData.toObject();
    }
    // ok() is tested along with the code because the number means something only if it was read
    // properly.
    if (!envelope.ok() || code != 0) return std::nullopt;
    return data;
}

// The text of a data field, or none when it is missing or null.
std::optional<QString> field(const QJsonObject& data, const QString& key)
{
    const QJsonValue value = data.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// A version component as a decimal integer: an optional sign, then ASCII digits only, within 64 bits.
std::optional<int64_t> integerComponent(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    // Refuses an empty text and a lone sign, which also makes text[0] valid further down.
    if (i == text.size()) return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong value = (text[0] == u'+' ? text.mid(1) : text).toLongLong(&ok, 10);
    // Digits beyond the 64-bit range, such as "9223372036854775808", end here, and isVersion then
    // falls back to comparing texts.
    if (!ok) return std::nullopt;
    return value;
}

// Finder-like ordering of two texts: runs of digits compare by value, the rest without regard to
// case; only then does case decide. Negative, zero or positive.
int standardCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit()) ++ie;
            while (je < b.size() && b[je].isDigit()) ++je;
            // Compare the digit runs by value: strip leading zeros, then length, then digits.
            QStringView ra = QStringView(a).mid(i, ie - i), rb = QStringView(b).mid(j, je - j);
            while (ra.size() > 1 && ra[0] == u'0') ra = ra.mid(1);
            while (rb.size() > 1 && rb[0] == u'0') rb = rb.mid(1);
            // Without leading zeros the longer run is the larger number: "beta10" sorts after
            // "beta9" because two digits beat one. No conversion takes place, so runs of any
            // length work.
            if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
            if (const int c = ra.compare(rb); c != 0) return c;
            i = ie;
            j = je;
            continue;
        }
        const int c = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
        if (c != 0) return c;
        ++i;
        ++j;
    }
    // One text ran out while everything before matched, so the longer one sorts later: "1a" comes
    // after "1".
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

AppInfoService& AppInfoService::shared() { return AppServices::current().shared<AppInfoService>(); }

void AppInfoService::request(const QString& path, const QString& dataField, EnvelopeHandler handler)
{
    QString why;
    const auto url = serviceURL(path, &why);
    if (!url) {
        appLog(QStringLiteral("[AppInfoService] 请求失败 path=%1 error=%2").arg(path, why));
        // Goes through the main queue instead of calling directly, so that a bad address is also
        // answered later, after request has returned.
        dispatch::main().async([handler = std::move(handler)] { handler(std::nullopt); });
        return;
    }
    system::HttpRequest request;
    request.url = *url;
    request.timeout = kRequestTimeout;
    request.maxBodyBytes = kMaxBodyBytes;
    system::httpTransport().get(request, [path, dataField, handler = std::move(handler)](const system::HttpResponse& response) {
        if (response.error) {
            appLog(QStringLiteral("[AppInfoService] 请求失败 path=%1 error=%2").arg(path, *response.error));
            handler(std::nullopt);
            return;
        }
        std::optional<QJsonObject> data;
        if (response.status && *response.status >= 200 && *response.status <= 299 && response.data)
            data = decodeEnvelope(*response.data, dataField);
        if (!data) appLog(QStringLiteral("[AppInfoService] 响应异常 path=%1").arg(path));
        handler(data);
    });
}

// The pointer to member selects which cache this call reads and fills, so both fetches share one
// set of rules.
template <class T>
void AppInfoService::fetch(const QString& path, const QString& dataField, bool force, std::optional<T> AppInfoService::*cache,
                           std::function<std::optional<T>(const QString& text)> extract,
                           std::function<void(const std::optional<T>&)> completion)
{
    if (!force && this->*cache) {
        completion(this->*cache);
        return;
    }
    // Holds no ownership: the token expires with the service, and the callback must test it before
    // it touches any member through this.
    std::weak_ptr<int> alive = lifetime;
    request(path, dataField, [=, this](const std::optional<QJsonObject>& data) {
        if (alive.expired()) {
            completion(std::nullopt);
            return;
        }
        std::optional<T> value;
        // request has already logged a missing envelope; what remains to be logged here is a good
        // envelope whose text is absent or refused by extract.
        if (data) {
            if (auto text = field(*data, dataField)) value = extract(*text);
            if (!value) appLog(QStringLiteral("[AppInfoService] 响应异常 path=%1").arg(path));
        }
        // A failed forced refresh hands back the value cached earlier, if there is one, and leaves
        // it in place; an unforced call reports none.
        if (!value) {
            completion(force ? this->*cache : std::nullopt);
            return;
        }
        // Stored first, so a completion that reads the cached accessors already sees the new
        // value.
        this->*cache = value;
        completion(value);
    });
}

void AppInfoService::fetchLatestVersion(bool force, VersionCompletion completion)
{
    fetch<QString>(QString::fromLatin1(kVersionPath), QStringLiteral("appVersion"), force, &AppInfoService::latestVersion,
                   [](const QString& text) -> std::optional<QString> {
                       const QString trimmed = text.trimmed();
                       if (trimmed.isEmpty()) return std::nullopt;
                       return trimmed;
                   },
                   std::move(completion));
}

void AppInfoService::fetchGroupQRCode(bool force, QRCodeCompletion completion)
{
    // Bytes that are no readable image are a failed answer like any other: the image already shown
    // stays.
    fetch<QImage>(QString::fromLatin1(kGroupQRCodePath), QStringLiteral("groupQrcode"), force, &AppInfoService::groupQRCode,
                  [](const QString& text) -> std::optional<QImage> {
                      const auto bytes = decodeQRCodeText(text);
                      return bytes ? decodeImage(*bytes) : std::nullopt;
                  },
                  std::move(completion));
}

std::optional<QByteArray> AppInfoService::decodeQRCodeText(const QString& text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1String("data:"))) {
        // "data:image/png;base64,QUI=" leaves "QUI=". Without a comma the prefix stays, and its
        // colon fails the alphabet check below.
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma >= 0) rest = rest.mid(comma + 1);
    }
    rest.remove(QLatin1Char('\n'));
    rest.remove(QLatin1Char('\r'));
    rest.remove(QLatin1Char(' '));
    // Padding is required: "QUI=" decodes to the two bytes "AB", while "QUI" is refused. An empty
    // text passes and gives empty bytes, which decodeImage rejects.
    if (rest.size() % 4 != 0) return std::nullopt;
    for (QChar c : rest) {
        const bool base64 = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                            c == u'+' || c == u'/' || c == u'=';
        if (!base64) return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(rest.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::optional<QImage> AppInfoService::decodeImage(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBodyBytes) return std::nullopt;
    QBuffer buffer;
    // The data must be set before opening, since QBuffer ignores setData while it is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A static setting in Qt, so it holds for every image reader in the process from here on. An
    // image of 4096 by 4096 pixels at 4 bytes each takes exactly 64 MiB.
    reader.setAllocationLimit(64); // megabytes
    const QSize size = reader.size();
    // Checked before the pixels are decoded, so an oversized image costs no large allocation. A
    // format that cannot tell its size in advance gives an invalid one and is bounded by the
    // allocation limit alone.
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide)) return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return image;
}

bool AppInfoService::isVersion(const QString& candidate, const QString& other)
{
    // Empty parts are dropped, so "1..2" and "1.2" give the same components.
    const QStringList a = candidate.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList b = other.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The shorter version is padded with zeros, which makes "1.2" and "1.2.0" equal, so
        // neither is newer.
        const QString x = i < a.size() ? a[i] : QStringLiteral("0");
        const QString y = i < b.size() ? b[i] : QStringLiteral("0");
        if (x == y) continue;
        const auto xi = integerComponent(x), yi = integerComponent(y);
        // The first pair whose texts differ decides: for "1.10" against "1.9" that is 10 against
        // 9, so the candidate is newer, where plain text order would say otherwise.
        if (xi && yi) return *xi > *yi;
        return standardCompare(x, y) > 0;
    }
    // No component differed, and an equal version is not a newer one.
    return false;
}

} // namespace velmor
