#pragma once
#include "platform/system/HttpTransport.h"

namespace velmor::system {

// The real transport: Qt's network access, one fresh manager per request (no cache, no cookie jar
// shared with anything, no connection reuse), redirects only to equally safe places. The body is
// read as it arrives and the request is aborted as soon as it exceeds the caller's limit. Requests
// are made on main (Qt's event loop); get() from another thread hops there first.
class NetworkHttpTransport final : public HttpTransport {
public:
    void get(const HttpRequest& request, Completion completion) override;
};

} // namespace velmor::system
