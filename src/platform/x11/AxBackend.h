#pragma once
#include "platform/ax/Service.h"

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace velmor::x11 {

class Connection;
class WindowTable;
class WindowServerBackend;
struct ClientWindow;

// Window elements over EWMH: an application's element lists its windows on every desktop; a
// window's element answers its title, frame, minimized and full-screen state from the window table
// and acts through the window manager (minimize, restore, move, resize, full screen, close). A
// window's close button is an element of its own. Element ids are window numbers, so an element of
// a closed window answers -25202. Observers hear of created, destroyed and (de)miniaturized
// windows on main, after the window manager reports the change. X11 has no access control: the
// process is always trusted.
class AxBackend final : public ax::Service {
public:
    AxBackend(Connection& connection, WindowTable& table, WindowServerBackend& windowServer);
    ~AxBackend() override;

    // From the window table, on main.
    void windowAdded(const ClientWindow& w);
    void windowRemoved(const ClientWindow& w);
    void windowChanged(const ClientWindow& before, const ClientWindow& after);

    ax::Element createApplication(int32_t pid) override;
    ax::Element systemWide() override;
    std::optional<ax::Element> createWithRemoteToken(const QByteArray& token) override;
    ax::Status setMessagingTimeout(const ax::Element& element, float seconds) override;
    ax::AttributeResult copyAttribute(const ax::Element& element, const QString& attribute) override;
    ax::MultipleAttributesResult copyMultipleAttributes(const ax::Element& element, const QStringList& attributes,
                                                        uint32_t options) override;
    ax::Status setAttribute(const ax::Element& element, const QString& attribute, const platform::Value& value) override;
    ax::Status performAction(const ax::Element& element, const QString& action) override;
    ax::PidResult getPid(const ax::Element& element) override;
    ax::WindowResult getWindow(const ax::Element& element) override;
    std::optional<platform::Value> valueCreate(const platform::Value& value) override;
    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithOptions(const platform::ValueDict&) override { return true; }
    ax::ObserverResult createObserver(int32_t pid, ax::ObserverCallback callback) override;
    ax::Status addNotification(const ax::Observer& observer, const ax::Element& element, const QString& notification,
                               void* refcon) override;
    ax::Status removeNotification(const ax::Observer& observer, const ax::Element& element,
                                  const QString& notification) override;
    void addToMainRunLoop(const ax::Observer& observer) override;
    void removeFromMainRunLoop(const ax::Observer& observer) override;

private:
    struct ObserverState;
    struct Registration {
        ObserverState* observer = nullptr; // removed by the observer's destructor
        ax::Element element;
        QString notification;
        void* refcon = nullptr;
    };
    // By the element registered on, each element's in the order registered: a reconcile registers
    // every window of every watched app again, and a notification concerns one element.
    struct Registry {
        std::mutex mutex;
        std::unordered_map<ax::Element, std::vector<Registration>> byElement;
    };
    ax::Element windowElement(int32_t pid, uint32_t number) const;
    // The app's ordinary windows on every desktop, front to back.
    std::vector<ClientWindow> appWindows(int32_t pid) const;
    // An application attribute that answers from the app's windows.
    ax::AttributeResult applicationAttribute(const ax::Element& element, const QString& attribute,
                                             const std::vector<ClientWindow>& windows) const;
    // Asks the window manager to move or size the window; fields: which of rect's x, y, width,
    // height to apply (client size for the last two).
    void moveResize(const ClientWindow& w, uint32_t fields, std::array<int32_t, 4> rect);
    // Calls every registration of the notification on that element (equal, not identical).
    void notify(const ax::Element& registeredOn, const QString& notification, const ax::Element& about);

    Connection& connection;
    WindowTable& table;
    WindowServerBackend& windowServer;
    std::shared_ptr<Registry> registry; // observers may outlive the backend
};

} // namespace velmor::x11
