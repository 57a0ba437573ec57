#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace velmor::system {

// What came back: an HTTP answer has a status (whatever its value) and the body read so far; a
// request that got no complete answer (no connection, time-out, body over the limit, cancelled) has
// an error with a readable description. Success is the caller's judgement (200–299 for most).
struct HttpResponse {
    std::optional<QByteArray> data;
    std::optional<int> status;
    std::optional<QString> error;
    bool operator==(const HttpResponse&) const = default;
};

} // namespace velmor::system
