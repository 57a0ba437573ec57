#pragma once
// A home of its own for the velmor program run as a child on an X11 display (the end-to-end tests
// and the X11 benchmark): HOME and the XDG folders temporary, the settings it starts with written
// first, its output and log kept there. Every run gets its log on, the first-launch tutorial marked
// as seen (it would take the keys) and no Dock to follow. Header only, so that the benchmarks can
// use it too.

#include "platform/Value.h"
#include "platform/defaults/FileStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace velmor::test {

class VelmorChildHome {
public:
    // Written once the all-apps hot key was registered ("…注册成功") or refused ("…注册失败"): the
    // last thing velmor does with the keyboard while it starts.
    static inline const QString kHotKeysDoneLine = QStringLiteral("[DockLaunchHotkeyManager] 全 App 组合键注册");

    VelmorChildHome()
    {
        if (!dir.isValid()) return;
        for (const char* name : {"home", "config", "cache", "data/applications", "dirs"})
            QDir(dir.path()).mkpath(QString::fromLatin1(name));
        // The runtime folder holds the one-instance lock and socket: one of its own, so that the
        // run meets neither another test's velmor nor the user's.
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(folder(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set(QStringLiteral("app.logEnabled"), platform::Value(true));
        set(QStringLiteral("app.firstLaunchHintShown"), platform::Value(true));
        set(QStringLiteral("app.dockAutoListen"), platform::Value(false));
    }

    bool valid() const { return dir.isValid(); }
    QString folder(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // A setting velmor finds when it starts.
    void set(const QString& key, const platform::Value& value) const
    {
        defaults::FileStore(folder(QStringLiteral("config"))).set(key, value);
    }
    // A setting velmor starts without (the tutorial's mark, say).
    void remove(const QString& key) const { defaults::FileStore(folder(QStringLiteral("config"))).remove(key); }
    std::optional<platform::Value> setting(const QString& key) const
    {
        return defaults::FileStore(folder(QStringLiteral("config"))).get(key);
    }

    // Starts `program` --desktop=x11, as a login item (no main window to take the focus) unless
    // told otherwise, on this display through Qt's X11 platform, in this home; what it prints goes
    // to the file `output` of the home.
    void start(QProcess& process, const QString& program, bool asLoginItem = true,
               const QString& output = QStringLiteral("velmor.out")) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), folder(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), folder(QStringLiteral("dirs")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder(QStringLiteral("runtime")));
        environment.remove(QStringLiteral("VELMOR_DESKTOP"));
        process.setProgram(program);
        QStringList arguments{QStringLiteral("--desktop=x11")};
        if (asLoginItem) arguments << QStringLiteral("--login-item");
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(folder(output));
        process.start();
    }

    // Its log file, then what it wrote to its output.
    QString log() const
    {
        QString text;
        for (const QString& path : {folder(QStringLiteral("cache/Velmor/Velmor.log")), folder(QStringLiteral("velmor.out"))}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

private:
    QTemporaryDir dir;
};

} // namespace velmor::test
