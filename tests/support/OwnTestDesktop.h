#pragma once
// A test desktop of one's own (tools/x11/test-desktop.sh start, with `environment` added to the
// script's, e.g. "VELMOR_X11_COMPOSITOR=1" or "VELMOR_X11_SCREEN=3840x1080x24"): DISPLAY,
// VELMOR_XVFB_PID and VELMOR_X11_FRAMEBUFFER name it while this lives, and the ones before again
// after, once its processes are ended (by their pids) and its framebuffer's folder is gone.
//
// Header only: the end-to-end tests and the benchmarks both make one.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velmor::test {

class OwnTestDesktop {
public:
    OwnTestDesktop(const QString& script, const QStringList& environment)
    {
        QProcess start;
        QProcessEnvironment scriptEnvironment = QProcessEnvironment::systemEnvironment();
        for (const QString& assignment : environment) {
            const qsizetype eq = assignment.indexOf(u'=');
            if (eq > 0) scriptEnvironment.insert(assignment.left(eq), assignment.mid(eq + 1));
        }
        start.setProcessEnvironment(scriptEnvironment);
        start.start(script, {QStringLiteral("start")});
        if (!start.waitForFinished(60000) || start.exitCode() != 0) {
            why = QStringLiteral("no test desktop of its own: %1 %2")
                      .arg(start.errorString(), QString::fromUtf8(start.readAllStandardError()));
            return;
        }
        // "export DISPLAY=:n VELMOR_XVFB_PID=p VELMOR_WM_PID=q …"
        for (const QString& word : QString::fromUtf8(start.readAllStandardOutput()).simplified().split(u' ')) {
            const qsizetype eq = word.indexOf(u'=');
            if (eq < 0) continue;
            const QString name = word.left(eq), value = word.mid(eq + 1);
            if (name.endsWith(QLatin1String("_PID")) && !value.isEmpty()) pids << value;
            exported.insert(name, value);
        }
        if (exported.value(QStringLiteral("DISPLAY")).isEmpty()) {
            why = QStringLiteral("the test desktop of its own named no display");
            end();
            return;
        }
        for (const char* name : {"DISPLAY", "VELMOR_XVFB_PID", "VELMOR_X11_FRAMEBUFFER"}) {
            before.insert(QString::fromLatin1(name), qgetenv(name));
            qputenv(name, exported.value(QString::fromLatin1(name)).toLocal8Bit());
        }
    }
    ~OwnTestDesktop()
    {
        if (!started()) return;
        end();
        for (auto it = before.begin(); it != before.end(); ++it) qputenv(it.key().toLatin1().constData(), it.value());
        // The script's stop would remove the folder it made for the framebuffer; the processes were
        // ended here instead.
        const QFileInfo file(exported.value(QStringLiteral("VELMOR_X11_FRAMEBUFFER")));
        if (file.dir().dirName().startsWith(QLatin1String("velmor-screen."))) file.dir().removeRecursively();
    }
    OwnTestDesktop(const OwnTestDesktop&) = delete;
    OwnTestDesktop& operator=(const OwnTestDesktop&) = delete;

    bool started() const { return !before.isEmpty(); }
    // Why it did not start.
    const QString& error() const { return why; }

    // Splits the screen, 3840 pixels wide, into two 1920 × 1080 monitors side by side as
    // `xrandr --setmonitor` makes them (Qt then sees two screens); the left one keeps the screen's
    // one output, so it stays the primary. Empty when done, else why not.
    static QString splitIntoTwoMonitors()
    {
        const QStringList monitors[] = {
            {QStringLiteral("--setmonitor"), QStringLiteral("left"), QStringLiteral("1920/508x1080/286+0+0"), QStringLiteral("screen")},
            {QStringLiteral("--setmonitor"), QStringLiteral("right"), QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")},
        };
        for (const QStringList& arguments : monitors) {
            QProcess xrandr;
            xrandr.setStandardOutputFile(QProcess::nullDevice());
            xrandr.start(QStringLiteral("xrandr"), arguments);
            if (!xrandr.waitForFinished(30000) || xrandr.exitStatus() != QProcess::NormalExit || xrandr.exitCode() != 0)
                return QStringLiteral("xrandr %1: %2 %3")
                    .arg(arguments.join(u' '), xrandr.errorString(), QString::fromUtf8(xrandr.readAllStandardError()));
        }
        return {};
    }

private:
    void end() const
    {
        for (const QString& pid : pids) QProcess::execute(QStringLiteral("kill"), {pid});
    }

    QMap<QString, QString> exported;
    QStringList pids;
    QMap<QString, QByteArray> before;
    QString why;
};

} // namespace velmor::test
