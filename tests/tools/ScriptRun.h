#pragma once
#include "scenario/ScenarioRunner.h"
#include "support/SimEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velmor::scenario {

// A script run on a fresh world: the exit status and the output lines.
struct RunResult {
    int status = 0;
    QStringList lines;
};

inline RunResult run(const QString& script)
{
    test::ensureQtApplication();
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    RunResult result;
    result.status = ScenarioRunner::run(script, out);
    std::fclose(out);
    result.lines = QString::fromUtf8(buffer, static_cast<qsizetype>(size)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::free(buffer);
    return result;
}

// The output lines of one kind; with `what`, only those of that dump, command or traced event.
inline std::vector<QJsonObject> linesOf(const RunResult& r, const QString& kind, const QString& what = {})
{
    std::vector<QJsonObject> out;
    for (const QString& text : r.lines) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        if (o.value("kind").toString() != kind) continue;
        if (!what.isEmpty() && o.value("what").toString() != what && o.value("command").toString() != what &&
            o.value("event").toString() != what)
            continue;
        out.push_back(o);
    }
    return out;
}

// One display with Space 11 and Mail (501) running, started.
inline constexpr const char* kMailWorld = "display id=1 frame=0,0,1920,1080 visible=0,25,1920,1055 scale=2\n"
                                          "space id=11 display=1\n"
                                          "app pid=501 bundle=com.example.mail name=Mail\n"
                                          "start\n";

} // namespace velmor::scenario
