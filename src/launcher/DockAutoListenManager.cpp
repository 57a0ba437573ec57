#include "launcher/DockAutoListenManager.h"

#include "app/AppServices.h"
#include "platform/dispatch/Dispatch.h"

namespace velmor {

DockAutoListenManager& DockAutoListenManager::shared()
{
    return AppServices::current().shared<DockAutoListenManager>();
}

void DockAutoListenManager::start(std::function<void()> onFirstSync)
{
    // FIXME: the Dock watcher, the drop monitor and the synchronisation come with the Dock reader.
    isRunning = true;
    if (onFirstSync) dispatch::main().async(std::move(onFirstSync));
}

void DockAutoListenManager::stop() { isRunning = false; }

} // namespace velmor
