#pragma once
#include "platform/Value.h"
#include "platform/ax/Constants.h"
#include "platform/ax/Element.h"
#include "platform/ax/Observer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmor::ax {

// Answers of the calls that hand back a status and a value.
struct AttributeResult {
    Status status = kAXErrorFailure;
    platform::Value value;
    bool ok() const { return status == kAXErrorSuccess; }
};
struct MultipleAttributesResult {
    Status status = kAXErrorFailure;
    platform::ValueArray values; // one per asked name: the value, or an AxErrorValue
};
struct PidResult {
    Status status = kAXErrorFailure;
    int32_t pid = 0;
};
struct WindowResult {
    Status status = kAXErrorFailure;
    uint32_t wid = 0;
};
struct ObserverResult {
    Status status = kAXErrorFailure;
    Observer observer;
};

// An observer callback: the observer, the element the notification is about, its name and the
// refcon given when the notification was added. Runs on main, in the run loop's default mode.
using ObserverCallback =
    std::function<void(const Observer& observer, const Element& element, const QString& notification, void* refcon)>;

// The accessibility service: elements of other applications, their attributes and actions,
// observers, and the trust of our own process. Statuses are those of Constants.h. Calls may block
// the calling thread while the target application answers (up to the messaging time-out). Any
// thread unless a caller-side rule says otherwise; observer callbacks arrive on main.
class Service {
public:
    virtual ~Service() = default;

    // Elements
    virtual Element createApplication(int32_t pid) = 0;
    virtual Element systemWide() = 0;
    // The private token constructor: 20 bytes (see remoteToken()). A new element, or none.
    virtual std::optional<Element> createWithRemoteToken(const QByteArray& token) = 0;
    virtual Status setMessagingTimeout(const Element& element, float seconds) = 0;

    // Attributes and actions
    virtual AttributeResult copyAttribute(const Element& element, const QString& attribute) = 0;
    virtual MultipleAttributesResult copyMultipleAttributes(const Element& element, const QStringList& attributes,
                                                            uint32_t options) = 0;
    virtual Status setAttribute(const Element& element, const QString& attribute, const platform::Value& value) = 0;
    virtual Status performAction(const Element& element, const QString& action) = 0;
    virtual PidResult getPid(const Element& element) = 0;
    // The private window-number read: status 0 means a window with that number.
    virtual WindowResult getWindow(const Element& element) = 0;
    // Wraps a point, size or rect for a write; none when it cannot be built.
    virtual std::optional<platform::Value> valueCreate(const platform::Value& value) = 0;

    // Trust
    virtual bool isProcessTrusted() = 0;
    virtual bool isProcessTrustedWithOptions(const platform::ValueDict& options) = 0;

    // Observers
    virtual ObserverResult createObserver(int32_t pid, ObserverCallback callback) = 0;
    virtual Status addNotification(const Observer& observer, const Element& element, const QString& notification,
                                   void* refcon) = 0;
    virtual Status removeNotification(const Observer& observer, const Element& element,
                                      const QString& notification) = 0;
    // The observer's source on the main run loop (default mode): callbacks flow only while added.
    virtual void addToMainRunLoop(const Observer& observer) = 0;
    virtual void removeFromMainRunLoop(const Observer& observer) = 0;
};

} // namespace velmor::ax
