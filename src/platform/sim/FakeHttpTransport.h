#pragma once
#include "platform/system/HttpTransport.h"

#include <QString>

#include <map>
#include <mutex>
#include <vector>

namespace velmor::sim {

class Recorder;

// The maker's service as tests and scenario runs script it: answers by URL path, after a delay of
// virtual time, or never (the caller's time-out ends the request). Each request is kept (and
// recorded as an "http" call when a recorder is given); nothing leaves the process. Bodies larger
// than the request allows fail as the real transport fails them. Any thread; answers on main.
class FakeHttpTransport final : public system::HttpTransport {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        double delay = 0;   // virtual seconds before the answer arrives
        bool hang = false;  // never answers
    };

    explicit FakeHttpTransport(Recorder* recorder = nullptr) : recorder(recorder) {}

    // How GET requests for the path are answered from now on. A path without an answer hangs.
    void answer(const QString& path, Answer answer);
    void clear();

    std::vector<system::HttpRequest> requests() const;

    void get(const system::HttpRequest& request, Completion completion) override;

private:
    Recorder* recorder;
    mutable std::mutex mutex;
    std::map<QString, Answer> answers;
    std::vector<system::HttpRequest> made;
};

} // namespace velmor::sim
