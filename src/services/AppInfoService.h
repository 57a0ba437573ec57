#pragma once
// Fetches two things from the maker's HTTP service: the latest released version number and the
// community group's QR-code image, and compares version numbers. The last good result of each fetch
// is kept in memory for the life of the process (never on disk).
//
// One shared instance (AppServices). Main thread: caches and completions live there; a request's
// completion runs exactly once, later, on main. A non-forced call with a cached value answers at
// once, on the caller's thread, before returning. Requests are not shared: two calls make two.
// The service's address is the setting "app.serviceBaseURL"; an empty one switches requests off.

#include "platform/system/HttpResponse.h"

#include <QImage>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class AppInfoService {
public:
    using VersionCompletion = std::function<void(const std::optional<QString>& version)>;
    using QRCodeCompletion = std::function<void(const std::optional<QImage>& image)>;

    static AppInfoService& shared();

    void fetchLatestVersion(bool force, VersionCompletion completion);
    void fetchGroupQRCode(bool force, QRCodeCompletion completion);

    const std::optional<QString>& cachedLatestVersion() const { return latestVersion; }
    const std::optional<QImage>& cachedGroupQRCode() const { return groupQRCode; }

    // Whether `candidate` is a newer version than `other`, compared component by component.
    static bool isVersion(const QString& candidate, const QString& other);

    // The QR-code text as image bytes: trimmed, a data-URL prefix dropped, line breaks and spaces
    // removed, then strict base64; none when it does not decode.
    static std::optional<QByteArray> decodeQRCodeText(const QString& text);
    // An image from encoded bytes (PNG, JPEG, …) within the size limits; none when unreadable.
    static std::optional<QImage> decodeImage(const QByteArray& bytes);

    // The maker's addresses, all on the reserved example host: the service asked for versions and
    // the QR code, the website the about card and the download button open, the contact address.
    static inline const QString kDefaultBaseURL = QStringLiteral("https://velmor.example.com");
    static inline const QString kWebsiteURL = QStringLiteral("https://velmor.example.com");
    static inline const QString kContactEmail = QStringLiteral("support@velmor.example.com");

    static constexpr const char* kVersionPath = "/open/api/v1/app/version";
    static constexpr const char* kGroupQRCodePath = "/open/api/v1/app/group-qrcode";
    static constexpr double kRequestTimeout = 10;
    static constexpr int64_t kMaxBodyBytes = int64_t(4) << 20;
    static constexpr int kMaxImageSide = 4096;

private:
    // The envelope's "data" object of a successful answer ("code" 0, status 2xx), an empty object
    // when it carries none, or none after one log line saying why the request failed.
    using EnvelopeHandler = std::function<void(const std::optional<QJsonObject>& data)>;
    void request(const QString& path, const QString& dataField, EnvelopeHandler handler);
    // The completion rules of both fetches: a cached answer at once unless forced; otherwise a
    // request whose extracted value (none: a bad answer, logged) fills the cache.
    template <class T>
    void fetch(const QString& path, const QString& dataField, bool force, std::optional<T> AppInfoService::*cache,
               std::function<std::optional<T>(const QString& text)> extract,
               std::function<void(const std::optional<T>&)> completion);

    std::optional<QString> latestVersion;
    std::optional<QImage> groupQRCode;
    // Requests outliving the service (teardown) find it gone and leave the caches alone.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace velmor
