#pragma once
#include <QUrl>

#include <cstdint>

namespace velmor::system {

// One GET request: the full URL with its query, how long it may take, and how large a body the
// caller accepts. Nothing else is sent: no headers, no cookies, no cached answer.
struct HttpRequest {
    QUrl url;
    double timeout = 10;                         // seconds, from the start to the whole body
    int64_t maxBodyBytes = int64_t(4) << 20;     // a larger body fails the request
    bool operator==(const HttpRequest&) const = default;
};

} // namespace velmor::system
