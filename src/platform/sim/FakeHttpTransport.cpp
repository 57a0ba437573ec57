/*
 * Plays an HTTP server from a table of answers keyed by URL path. Each get logs the request,
 * copies the matching answer and schedules one completion on the main queue, with either a
 * response or a time-out. The mutex guards the table and the log.
 */
#include "platform/sim/FakeHttpTransport.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/sim/Recorder.h"

namespace velmor::sim {

void FakeHttpTransport::answer(const QString& path, Answer a)
{
    std::lock_guard lock(mutex);
    answers[path] = std::move(a);
}

void FakeHttpTransport::clear()
{
    // Only the answers go; the log of requests stays.
    std::lock_guard lock(mutex);
    answers.clear();
}

std::vector<system::HttpRequest> FakeHttpTransport::requests() const
{
    std::lock_guard lock(mutex);
    return made;
}

void FakeHttpTransport::get(const system::HttpRequest& request, Completion completion)
{
    std::optional<Answer> found;
    {
        std::lock_guard lock(mutex);
        made.push_back(request);
        // Only the path is matched, so host and query make no difference. The copy fixes the
        // answer now: later changes to the table do not affect this request.
        if (auto it = answers.find(request.url.path()); it != answers.end()) found = it->second;
    }
    if (recorder) {
        CallRecord entry;
        entry.time = dispatch::uptime();
        entry.queue = dispatch::currentQueueLabel();
        entry.service = QStringLiteral("http");
        entry.call = QStringLiteral("get");
        entry.args = {{QStringLiteral("url"), platform::Value(request.url.toString(QUrl::FullyEncoded))},
                      {QStringLiteral("timeout"), platform::Value(request.timeout)}};
        recorder->record(std::move(entry));
    }

    // A delay equal to the time-out counts as too late: with a time-out of 10, a delay of 10 fails
    // and 9.5 is answered.
    if (!found || found->hang || found->delay >= request.timeout) {
        dispatch::main().asyncAfter(request.timeout, [completion = std::move(completion)] {
            completion(system::HttpResponse{std::nullopt, std::nullopt, system::httpTimedOutDescription()});
        });
        return;
    }
    system::HttpResponse response;
    // A body of exactly the allowed size passes. One byte more gives an error without status or
    // data.
    if (found->body.size() > request.maxBodyBytes) {
        response.error = system::httpBodyTooLargeDescription(request.maxBodyBytes);
    } else {
        response.status = found->status;
        response.data = found->body;
    }
    dispatch::main().asyncAfter(found->delay, [completion = std::move(completion), response] { completion(response); });
}

} // namespace velmor::sim
