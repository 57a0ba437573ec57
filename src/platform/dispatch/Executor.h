#pragma once
// The interface both executors implement (RealExecutor, VirtualTimeEnvironment) and the slot that
// holds the installed one. Everything in Dispatch.h that is not a queue operation goes through here.

#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor::dispatch {

// What a blocking call waits for, for the virtual-time executor's dumps.
struct WaitInfo {
    const char* what = "";
    Origin origin;
};

struct LiveCountsBox {
    std::atomic<int> timers{0};
    std::atomic<int> displayLinks{0};
};

class Executor {
public:
    virtual ~Executor() = default;

    virtual Queue mainQueue() = 0;
    virtual Queue makeQueue(const QString& label, QoS qos) = 0;
    virtual Queue globalQueue(QoS qos) = 0;

    virtual Seconds uptime() const = 0;
    virtual Seconds now() const = 0;

    virtual void sleep(Seconds d, Origin origin) = 0;
    virtual void consume(Seconds d, Origin origin) = 0;
    virtual void onNextIdle(Closure fn) = 0;

    // Blocks until ready() answers true or the time-out passes; answers whether ready() did.
    // ready() is called with `mutex` held and may take what it waits for (a semaphore's count): once
    // it answered true the wait is over. Whoever changes what ready() reads calls notify(cv) after
    // releasing `mutex`.
    virtual bool wait(std::mutex& mutex, std::condition_variable& cv, const std::function<bool()>& ready,
                      std::optional<Seconds> timeout, const WaitInfo& info) = 0;
    virtual void notify(std::condition_variable& cv) = 0;

    // Kept by timers and display links, so they can uncount themselves even after the executor ended.
    const std::shared_ptr<LiveCountsBox> counts = std::make_shared<LiveCountsBox>();

    // The installed executor; a missing one is a setup error (message on stderr, then abort).
    static Executor& current();
    static Executor* installed();
    // Executors nest: installing one hides the previous until it is uninstalled.
    static void install(Executor* executor);
    static void uninstall(Executor* executor);
};

QString qosName(QoS qos);

// A job on a worker thread let an exception escape: name it, then abort (as the platform would).
[[noreturn]] void reportEscapedException(const QString& queueLabel, const Origin& origin);
// "File.cpp:123" for dumps.
QString describeOrigin(const Origin& origin);

} // namespace velmor::dispatch
