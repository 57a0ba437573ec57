#pragma once
#include "platform/ax/Service.h"
#include "platform/sim/Effects.h"

#include <memory>
#include <mutex>
#include <vector>

namespace velmor::sim {

class Desktop;
class World;

// The simulated accessibility service: elements of the world's apps (per-process element ids,
// fresh handles on every call, stale handles answering -25202), their attributes and actions,
// trust, and observers whose callbacks arrive on main after the change.
class AxBackend final : public ax::Service {
public:
    explicit AxBackend(Desktop& desktop);
    ~AxBackend() override;

    ax::Element createApplication(int32_t pid) override;
    ax::Element systemWide() override;
    std::optional<ax::Element> createWithRemoteToken(const QByteArray& token) override;
    ax::Status setMessagingTimeout(const ax::Element& element, float seconds) override;

    ax::AttributeResult copyAttribute(const ax::Element& element, const QString& attribute) override;
    ax::MultipleAttributesResult copyMultipleAttributes(const ax::Element& element, const QStringList& attributes,
                                                        uint32_t options) override;
    ax::Status setAttribute(const ax::Element& element, const QString& attribute, const platform::Value& value) override;
    ax::Status performAction(const ax::Element& element, const QString& action) override;
    ax::PidResult getPid(const ax::Element& element) override;
    ax::WindowResult getWindow(const ax::Element& element) override;
    std::optional<platform::Value> valueCreate(const platform::Value& value) override;

    bool isProcessTrusted() override;
    bool isProcessTrustedWithOptions(const platform::ValueDict& options) override;

    ax::ObserverResult createObserver(int32_t pid, ax::ObserverCallback callback) override;
    ax::Status addNotification(const ax::Observer& observer, const ax::Element& element, const QString& notification,
                               void* refcon) override;
    ax::Status removeNotification(const ax::Observer& observer, const ax::Element& element,
                                  const QString& notification) override;
    void addToMainRunLoop(const ax::Observer& observer) override;
    void removeFromMainRunLoop(const ax::Observer& observer) override;

    // Hands a notification the world raised to the observers registered for it; each callback runs
    // on main on a later turn, if the observer is still alive, in the run loop and registered.
    void post(const AxEvent& event);
    // Observers still alive (so tests check teardown).
    int liveObserverCount() const;

    static ax::Element makeElement(int32_t pid, uint64_t elementId);

    struct SimObserver;

private:
    // The window number an element names, for fault matching and the recorder (0 when none).
    uint32_t widOf(const ax::Element& element) const;
    // The shared prelude of a call on an element: trust and a hung app. 0 = go on.
    ax::Status gate(const ax::Element& element);
    std::shared_ptr<SimObserver> observerOf(const ax::Observer& observer) const;

    Desktop& desktop;
    mutable std::mutex observersMutex;
    std::vector<std::weak_ptr<SimObserver>> observers;
};

} // namespace velmor::sim
