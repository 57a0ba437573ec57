#pragma once
// What a command handler works with during one run: the virtual clock, the simulated desktop, the
// private root folder, the output stream, and state a subsystem's commands keep between lines.
// Owned by the runner for one script; used on main only, except write(), which any logical thread
// may call (log lines and notifications arrive from queues).

#include <QString>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <vector>

namespace velmor::dispatch {
class VirtualTimeEnvironment;
}
namespace velmor::sim {
class Desktop;
}

namespace velmor::scenario {

class OutputLine;

class ScenarioContext {
public:
    ScenarioContext(dispatch::VirtualTimeEnvironment& environment, QString rootPath, std::FILE* out);
    ~ScenarioContext();
    ScenarioContext(const ScenarioContext&) = delete;
    ScenarioContext& operator=(const ScenarioContext&) = delete;

    dispatch::VirtualTimeEnvironment& environment() { return env; }
    // Runs the work due now without moving the clock (`settle`, and the end of every input line).
    void settle();
    sim::Desktop& desktop();
    void setDesktop(sim::Desktop* d) { simDesktop = d; }

    // ${ROOT} and ${HOME} (= ${ROOT}/home).
    const QString& root() const { return rootPath; }
    const QString& home() const { return homePath; }
    // A script path on disk: relative paths are relative to ${HOME}; absolute paths live inside
    // ${ROOT} ("/Applications/X.app" → ${ROOT}/Applications/X.app; a path already inside ${ROOT}
    // stays). A path that would leave ${ROOT} ("..") is a script error.
    QString resolvePath(const QString& scriptPath) const;
    // The script's form of an on-disk path again (inside ${ROOT} → "/…").
    QString scriptPath(const QString& diskPath) const;

    // Writes one line stamped with the virtual time; safe from any thread.
    void write(const OutputLine& line);

    // The script line being run, and whether any command ran before it.
    int lineNumber() const { return currentLine; }
    bool isFirstCommand() const { return commandsRun == 0; }
    void beginCommand(int line) { currentLine = line; }
    void endCommand() { ++commandsRun; }

    // Whether the system runs. Until then the desktop is quiet: world lines describe the state at
    // launch and post no notifications. `start` calls markStarted() before it creates the system;
    // from then on world lines are events.
    bool isStarted() const { return started; }
    void markStarted();

    // The key the script itself is writing: that write is the script's, not the system's, and is
    // not streamed as a call (writes the system makes in reaction still are).
    std::optional<QString> scriptDefaultsWrite;

    // Per-subsystem state kept between lines, created on first use and destroyed (in reverse order
    // of creation) when the run ends, before the system's services and the desktop go away.
    template <class T>
    T& state()
    {
        auto it = states.find(typeid(T));
        if (it != states.end()) return *static_cast<T*>(it->second.get());
        auto object = std::make_shared<T>();
        states.emplace(typeid(T), object);
        stateOrder.push_back(object);
        return *object;
    }
    // Destroys every state now (the runner calls this before tearing the system down).
    void clearStates();

private:
    dispatch::VirtualTimeEnvironment& env;
    sim::Desktop* simDesktop = nullptr;
    QString rootPath;
    QString homePath;
    std::FILE* out;
    std::mutex outputMutex;
    bool started = false;
    int currentLine = 0;
    int commandsRun = 0;
    std::map<std::type_index, std::shared_ptr<void>> states;
    std::vector<std::shared_ptr<void>> stateOrder;
};

} // namespace velmor::scenario
