#pragma once
// The accessibility calls as the system makes them: ax::copyAttribute(element, "AXWindows"), ...
// Each forwards to the installed backend (ax::install), so logic code never knows which one runs.

#include "platform/ax/Service.h"

namespace velmor::ax {

// Installs the backend the calls below reach; returns the one installed before. nullptr uninstalls.
Service* install(Service* backend);
Service& service();

inline Element createApplication(int32_t pid) { return service().createApplication(pid); }
inline Element systemWide() { return service().systemWide(); }
inline std::optional<Element> createWithRemoteToken(const QByteArray& token)
{
    return service().createWithRemoteToken(token);
}
inline Status setMessagingTimeout(const Element& element, float seconds)
{
    return service().setMessagingTimeout(element, seconds);
}

inline AttributeResult copyAttribute(const Element& element, const QString& attribute)
{
    return service().copyAttribute(element, attribute);
}
inline MultipleAttributesResult copyMultipleAttributes(const Element& element, const QStringList& attributes,
                                                       uint32_t options = 0)
{
    return service().copyMultipleAttributes(element, attributes, options);
}
inline Status setAttribute(const Element& element, const QString& attribute, const platform::Value& value)
{
    return service().setAttribute(element, attribute, value);
}
inline Status performAction(const Element& element, const QString& action)
{
    return service().performAction(element, action);
}
inline PidResult getPid(const Element& element) { return service().getPid(element); }
inline WindowResult getWindow(const Element& element) { return service().getWindow(element); }

inline std::optional<platform::Value> valueCreate(platform::ServerPoint p) { return service().valueCreate(p); }
inline std::optional<platform::Value> valueCreate(platform::Size s) { return service().valueCreate(s); }
inline std::optional<platform::Value> valueCreate(platform::ServerRect r) { return service().valueCreate(r); }

inline bool isProcessTrusted() { return service().isProcessTrusted(); }
inline bool isProcessTrustedWithOptions(const platform::ValueDict& options)
{
    return service().isProcessTrustedWithOptions(options);
}

inline ObserverResult createObserver(int32_t pid, ObserverCallback callback)
{
    return service().createObserver(pid, std::move(callback));
}
inline Status addNotification(const Observer& observer, const Element& element, const QString& notification,
                              void* refcon = nullptr)
{
    return service().addNotification(observer, element, notification, refcon);
}
inline Status removeNotification(const Observer& observer, const Element& element, const QString& notification)
{
    return service().removeNotification(observer, element, notification);
}
inline void addToMainRunLoop(const Observer& observer) { service().addToMainRunLoop(observer); }
inline void removeFromMainRunLoop(const Observer& observer) { service().removeFromMainRunLoop(observer); }

// The 20-byte remote token of an element: pid int32 little-endian, 4 zero bytes, the bytes
// 0x6F 0x63 0x6F 0x63 ('coco' as a little-endian code), element id uint64 little-endian.
QByteArray remoteToken(int32_t pid, uint64_t elementId);
// The token's parts, or none when it is not 20 bytes or lacks the marker.
struct RemoteTokenParts {
    int32_t pid = 0;
    uint64_t elementId = 0;
    bool operator==(const RemoteTokenParts&) const = default;
};
std::optional<RemoteTokenParts> parseRemoteToken(const QByteArray& token);

} // namespace velmor::ax
