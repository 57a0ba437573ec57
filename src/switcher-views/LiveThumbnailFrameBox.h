#pragma once
#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor {

class LiveThumbnailFrameStore;

// The latest live frame of one window, shared by the live refresh that writes it and the cards that
// show it. The image is written on main, under the store's lock, so the store's reads are race-free
// from any thread; every write tells the box's observers (on main). `sourceFadeClaimed` belongs to
// main.
class LiveThumbnailFrameBox {
public:
    // A box of its own (tests); the store hands its lock to the boxes it makes.
    LiveThumbnailFrameBox();
    explicit LiveThumbnailFrameBox(std::shared_ptr<std::mutex> storeLock);
    LiveThumbnailFrameBox(const LiveThumbnailFrameBox&) = delete;
    LiveThumbnailFrameBox& operator=(const LiveThumbnailFrameBox&) = delete;

    // None until the first frame, and after the store is cleared.
    std::optional<QImage> image() const;
    void setImage(std::optional<QImage> image);

    // Taken (or forgone) once for the life of the box: the one cross-fade from a card's static
    // thumbnail to its first live frame.
    bool sourceFadeClaimed = false;

    // Calls `changed` after every write of the image, until the observation goes.
    class Observation {
    public:
        Observation() = default;
        Observation(std::weak_ptr<std::map<int, std::function<void()>>> observers, int token)
            : observers(std::move(observers)), token(token) {}
        Observation(Observation&& o) noexcept : observers(std::move(o.observers)), token(o.token) { o.token = 0; }
        Observation& operator=(Observation&& o) noexcept
        {
            if (this != &o) {
                reset();
                observers = std::move(o.observers);
                token = o.token;
                o.token = 0;
            }
            return *this;
        }
        ~Observation() { reset(); }
        void reset()
        {
            if (const auto table = observers.lock(); table && token) table->erase(token);
            observers.reset();
            token = 0;
        }

    private:
        std::weak_ptr<std::map<int, std::function<void()>>> observers;
        int token = 0;
    };
    [[nodiscard]] Observation observe(std::function<void()> changed);

private:
    friend class LiveThumbnailFrameStore;

    std::shared_ptr<std::mutex> lock;
    std::optional<QImage> frame; // under `lock`
    std::shared_ptr<std::map<int, std::function<void()>>> observers;
    int nextToken = 1;
};

} // namespace velmor
