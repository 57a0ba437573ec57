// A launcher key whose app is not a desktop entry, end to end on the X11 test desktop: an
// executable file runs as it is; a file that is no program is refused with a toast on the screen
// and a line in the log.

#include "VelmorOnX11.h"

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QFile>

namespace velmor::x11::endtoend {

namespace {

constexpr events::KeySymbol kDigitTwo = '2';

class LauncherPrograms : public VelmorOnX11 {
protected:
    // A launcher entry under ⌥<digit> for the file at `path`.
    void addAppAt(const QString& id, const QString& path, events::KeyCode keyCode, const QString& display)
    {
        addOptionKeyApp(id, id, path, keyCode, display);
    }
    QString writeFile(const QString& name, const QByteArray& text, QFileDevice::Permissions permissions)
    {
        const QString path = home.folder(QStringLiteral("home/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text);
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }
};

TEST_F(LauncherPrograms, AnExecutableRunsAndAFileThatIsNoProgramIsRefusedWithAToast)
{
    const QString script = writeFile(QStringLiteral("start-fixture.sh"),
                                     QStringLiteral("#!/bin/sh\nexec \"%1\" 1 Launched\n").arg(QStringLiteral(VELMOR_X11_FIXTURE)).toUtf8(),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString notes = writeFile(QStringLiteral("notes.txt"), "not a program\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    addAppAt(QStringLiteral("velmor-script"), script, events::key::k1, QStringLiteral("⌥1"));
    addAppAt(QStringLiteral("velmor-notes"), notes, events::key::k2, QStringLiteral("⌥2"));
    ASSERT_TRUE(startVelmor());

    press(kAltL);
    tap(kDigitOne);
    release(kAltL);
    EXPECT_TRUE(waitUntil(QStringLiteral("the script's window is shown"),
                          [&] {
                              const auto windows = clientsOfClass(QStringLiteral("VelmorFixture"));
                              return windows.size() == 1 && titleOf(windows[0]) == QStringLiteral("Launched 1");
                          },
                          [&] { return describeDesktop(); }));

    press(kAltL);
    tap(kDigitTwo);
    release(kAltL);
    // Started as a login item, velmor shows no window of its own but the toast.
    Panel toast;
    EXPECT_TRUE(waitForPanel(&toast));
    EXPECT_TRUE(waitUntil(QStringLiteral("the refusal is logged"),
                          [&] {
                              return velmorLog().contains(QStringLiteral("[AppWindowSwitcher] 启动应用失败: ") + notes +
                                                          QStringLiteral(" is neither a desktop entry nor an executable file"));
                          },
                          [&] { return velmorLog().right(2000); }));
}

} // namespace

} // namespace velmor::x11::endtoend
