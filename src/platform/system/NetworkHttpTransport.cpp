#include "platform/system/NetworkHttpTransport.h"

#include "platform/dispatch/Dispatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace velmor::system {

namespace {

// One request in flight. Shared by the reply's signal handlers and the time-out; whichever ends it
// first finishes it, the rest find it finished.
struct Exchange {
    HttpRequest request;
    HttpTransport::Completion completion;
    std::unique_ptr<QNetworkAccessManager> manager;
    QNetworkReply* reply = nullptr; // owned by the manager
    QByteArray body;
    std::optional<QString> failure; // set when we abort: time-out or body too large
    dispatch::WorkItemPtr timeout;
    bool finished = false;

    void abort(const QString& why)
    {
        if (finished || failure) return;
        failure = why;
        if (reply) reply->abort(); // emits finished(), which completes the exchange
    }

    void readAvailable()
    {
        if (!reply || failure) return;
        const QByteArray chunk = reply->readAll();
        if (body.size() + chunk.size() > request.maxBodyBytes) {
            abort(httpBodyTooLargeDescription(request.maxBodyBytes));
            return;
        }
        body += chunk;
    }

    void finish()
    {
        if (finished) return;
        finished = true;
        if (timeout) timeout->cancel();

        HttpResponse response;
        if (failure) {
            response.error = failure;
        } else {
            readAvailable();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (failure) {
                response.error = failure;
            } else if (status.isValid()) {
                // An HTTP answer, whatever its status, is not a transport failure; the caller judges it.
                response.status = status.toInt();
                response.data = body;
            } else {
                response.error = reply->errorString();
            }
        }
        reply->deleteLater();
        reply = nullptr;
        // The manager may not be destroyed from inside its own reply's signal.
        if (manager) manager.release()->deleteLater();
        dispatch::main().async([completion = std::move(completion), response] { completion(response); });
    }
};

void start(const std::shared_ptr<Exchange>& exchange)
{
    exchange->manager = std::make_unique<QNetworkAccessManager>();
    exchange->manager->setCache(nullptr);

    QNetworkRequest request(exchange->request.url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply* reply = exchange->manager->get(request);
    exchange->reply = reply;
    std::weak_ptr<Exchange> weak = exchange;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak] {
        auto e = weak.lock();
        if (!e || !e->reply) return;
        const QVariant length = e->reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > e->request.maxBodyBytes)
            e->abort(httpBodyTooLargeDescription(e->request.maxBodyBytes));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak] {
        if (auto e = weak.lock()) e->readAvailable();
    });
    // The exchange lives until the reply finishes: the finished handler holds it.
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange] { exchange->finish(); });

    exchange->timeout = dispatch::main().asyncAfter(exchange->request.timeout, [weak] {
        if (auto e = weak.lock()) e->abort(httpTimedOutDescription());
    });
}

} // namespace

void NetworkHttpTransport::get(const HttpRequest& request, Completion completion)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->request = request;
    exchange->completion = std::move(completion);
    if (dispatch::isMainThread()) {
        start(exchange);
    } else {
        dispatch::main().async([exchange] { start(exchange); });
    }
}

} // namespace velmor::system
