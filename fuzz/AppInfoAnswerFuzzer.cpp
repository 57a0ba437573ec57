// The maker's HTTP service's answers, as outside input: the same body answers the latest-version
// request and the group QR-code request (status 200), and goes through the whole request path:
// the envelope, the data record, the version text and its comparison, the QR-code text, base64
// and the image decoder with its size limits.

#include "support/FuzzWorld.h"

#include "platform/sim/FakeHttpTransport.h"
#include "services/AppInfoService.h"

namespace {

using namespace velmor;

sim::FakeHttpTransport& transport()
{
    static sim::FakeHttpTransport* fake = [] {
        auto* t = new sim::FakeHttpTransport;
        system::installHttpTransport(t);
        return t;
    }();
    return *fake;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzWorld& world = fuzz::FuzzWorld::shared();
    const QByteArray body = fuzz::bytesOf(data, size);
    transport().clear();
    transport().answer(QString::fromLatin1(AppInfoService::kVersionPath), {200, body, 0, false});
    transport().answer(QString::fromLatin1(AppInfoService::kGroupQRCodePath), {200, body, 0, false});

    AppInfoService& service = AppInfoService::shared();
    service.fetchLatestVersion(true, [](const std::optional<QString>& version) {
        if (version) {
            (void)AppInfoService::isVersion(*version, QStringLiteral("1.2.3"));
            (void)AppInfoService::isVersion(QStringLiteral("1.2.3"), *version);
        }
    });
    service.fetchGroupQRCode(true, [](const std::optional<QImage>&) {});
    world.settle();
    return 0;
}
