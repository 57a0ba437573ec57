/*
 * Fills a desktop with one display, two Spaces and five apps, whose windows include some on the
 * other Space, a minimized one and one of a hidden app. The display and Spaces are added first and
 * each app before its windows, as the later entries refer to the earlier ones by number.
 */
#include "platform/sim/DemoWorld.h"

#include "platform/sim/Desktop.h"

namespace velmor::sim {

void DemoWorld::populate(Desktop& d)
{
    // The visible frame leaves out 25 units at the top and 900 - 25 - 800 = 75 at the bottom.
    d.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .visibleFrame = platform::ServerRect{0, 25, 1440, 800}})
        .addSpace({.id = 1, .display = 1, .current = true})
        .addSpace({.id = 2, .display = 1});

    d.launchApp({.pid = 501, .bundleId = QStringLiteral("com.apple.mail"), .name = QStringLiteral("Mail")})
        .openWindow({.wid = 1001, .pid = 501, .title = QStringLiteral("收件箱"), .frame = {80, 60, 980, 640}, .spaces = {1}})
        .openWindow({.wid = 1002, .pid = 501, .title = QStringLiteral("新邮件"), .frame = {420, 180, 720, 520}, .spaces = {1}});

    d.launchApp({.pid = 502, .bundleId = QStringLiteral("com.apple.Safari"), .name = QStringLiteral("Safari")})
        .openWindow({.wid = 1101, .pid = 502, .title = QStringLiteral("Velmor — 首页"), .frame = {120, 40, 1200, 780}, .spaces = {1}})
        .openWindow({.wid = 1102, .pid = 502, .title = QStringLiteral("文档"), .frame = {160, 80, 1100, 720}, .spaces = {2}});

    // Minimized, yet still assigned to Space 1.
    d.launchApp({.pid = 503, .bundleId = QStringLiteral("com.apple.Notes"), .name = QStringLiteral("Notes")})
        .openWindow({.wid = 1201, .pid = 503, .title = QStringLiteral("购物清单"), .frame = {300, 200, 640, 480}, .spaces = {1},
                     .minimized = true});

    d.launchApp({.pid = 504, .bundleId = QStringLiteral("com.apple.Terminal"), .name = QStringLiteral("Terminal")})
        .openWindow({.wid = 1301, .pid = 504, .title = QStringLiteral("~ — zsh"), .frame = {200, 300, 760, 460}, .spaces = {2}});

    // Here the app is hidden, while its window is not marked minimized and belongs to the current
    // Space.
    d.launchApp({.pid = 505, .bundleId = QStringLiteral("com.apple.Music"), .name = QStringLiteral("Music"), .hidden = true})
        .openWindow({.wid = 1401, .pid = 505, .title = QStringLiteral("音乐"), .frame = {240, 120, 1000, 640}, .spaces = {1}});

    // Comes after the launches, so pid 501 is the last app to be activated.
    d.activateApp(501);
}

} // namespace velmor::sim
