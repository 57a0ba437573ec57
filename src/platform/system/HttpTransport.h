#pragma once
// HTTP for the system's few calls to the maker's service. A fresh session per request: no shared
// cache, cookies or credentials. The completion runs exactly once, on main, never inside get().
// The time-out runs on the dispatch clock, so tests reach it in virtual time.

#include "platform/system/HttpRequest.h"
#include "platform/system/HttpResponse.h"

#include <functional>

namespace velmor::system {

class HttpTransport {
public:
    using Completion = std::function<void(const HttpResponse&)>;
    virtual ~HttpTransport() = default;
    // Any thread; the request starts at once.
    virtual void get(const HttpRequest& request, Completion completion) = 0;
};

// Installs the transport the calls reach; returns the one installed before. nullptr uninstalls;
// then every request fails at once (on the next main turn) with an error.
HttpTransport* installHttpTransport(HttpTransport* backend);
HttpTransport& httpTransport();

// Descriptions of the failures transports make themselves.
QString httpTimedOutDescription();
QString httpBodyTooLargeDescription(int64_t limit);

} // namespace velmor::system
