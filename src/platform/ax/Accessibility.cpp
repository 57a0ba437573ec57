/*
 * Connects callers to the installed accessibility backend and holds the helpers that need none.
 * service() resolves through a slot to that backend, or to a fallback that answers with errors and
 * empty results. remoteToken() and parseRemoteToken() pack and unpack a 20-byte token that names
 * an element by process and id. collectAttributes() builds a multi-attribute answer from single
 * reads supplied by its caller.
 */
#include "platform/ax/Accessibility.h"

#include "platform/ServiceSlot.h"
#include "platform/ax/MultipleAttributes.h"

#include <QtEndian>

namespace velmor::ax {

namespace {

// Answers as a process without accessibility access would.
class Unavailable final : public Service {
public:
    Element createApplication(int32_t) override { return {}; }
    Element systemWide() override { return {}; }
    std::optional<Element> createWithRemoteToken(const QByteArray&) override { return std::nullopt; }
    Status setMessagingTimeout(const Element&, float) override { return kAXErrorAPIDisabled; }
    AttributeResult copyAttribute(const Element&, const QString&) override { return {kAXErrorAPIDisabled, {}}; }
    MultipleAttributesResult copyMultipleAttributes(const Element&, const QStringList&, uint32_t) override
    {
        return {kAXErrorAPIDisabled, {}};
    }
    Status setAttribute(const Element&, const QString&, const platform::Value&) override { return kAXErrorAPIDisabled; }
    Status performAction(const Element&, const QString&) override { return kAXErrorAPIDisabled; }
    PidResult getPid(const Element&) override { return {kAXErrorAPIDisabled, 0}; }
    WindowResult getWindow(const Element&) override { return {kAXErrorAPIDisabled, 0}; }
    std::optional<platform::Value> valueCreate(const platform::Value&) override { return std::nullopt; }
    bool isProcessTrusted() override { return false; }
    bool isProcessTrustedWithOptions(const platform::ValueDict&) override { return false; }
    ObserverResult createObserver(int32_t, ObserverCallback) override { return {kAXErrorAPIDisabled, {}}; }
    Status addNotification(const Observer&, const Element&, const QString&, void*) override
    {
        return kAXErrorAPIDisabled;
    }
    Status removeNotification(const Observer&, const Element&, const QString&) override { return kAXErrorAPIDisabled; }
    // Nothing to schedule, as createObserver() above reports an error.
    void addToMainRunLoop(const Observer&) override {}
    void removeFromMainRunLoop(const Observer&) override {}
};

using Slot = platform::ServiceSlot<Service, Unavailable>;

constexpr char kTokenMarker[4] = {0x6F, 0x63, 0x6F, 0x63};
constexpr int kTokenSize = 20;

} // namespace

Service* install(Service* backend) { return Slot::install(backend); }

Service& service() { return Slot::get("accessibility"); }

QByteArray remoteToken(int32_t pid, uint64_t elementId)
{
    // Layout: pid in bytes 0 to 3, zeros in 4 to 7, the marker in 8 to 11, the element id in 12 to
    // 19. The zero fill matters because nothing below writes bytes 4 to 7.
    QByteArray token(kTokenSize, '\0');
    qToLittleEndian<int32_t>(pid, token.data());
    std::copy(std::begin(kTokenMarker), std::end(kTokenMarker), token.data() + 8);
    qToLittleEndian<uint64_t>(elementId, token.data() + 12);
    return token;
}

std::optional<RemoteTokenParts> parseRemoteToken(const QByteArray& token)
{
    // Must come first: the reads below reach up to byte 19 without further checks.
    if (token.size() != kTokenSize) return std::nullopt;
    const char* d = token.constData();
    if (!std::equal(std::begin(kTokenMarker), std::end(kTokenMarker), d + 8)) return std::nullopt;
    return RemoteTokenParts{qFromLittleEndian<int32_t>(d), qFromLittleEndian<uint64_t>(d + 12)};
}

MultipleAttributesResult collectAttributes(const QStringList& attributes, uint32_t options,
                                           const std::function<AttributeResult(const QString&)>& read)
{
    constexpr uint32_t kStopOnError = 0x1;
    MultipleAttributesResult out{kAXErrorSuccess, {}};
    for (const QString& name : attributes) {
        AttributeResult one = read(name);
        if (one.ok()) {
            out.values.push_back(one.value);
            continue;
        }
        // A failed read still fills its place with an error value, so values line up with the
        // attribute names by index.
        out.values.emplace_back(platform::AxErrorValue{one.status});
        // Without the flag the overall status stays success whatever fails, so callers must
        // inspect each value. With it, if the second of three reads fails, the result holds the
        // first value, the second's error and that error as status; the third is not read.
        if (options & kStopOnError) {
            out.status = one.status;
            break;
        }
    }
    return out;
}

} // namespace velmor::ax
