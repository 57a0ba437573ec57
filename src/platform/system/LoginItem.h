#pragma once
#include <QString>

#include <optional>

namespace velmor::system {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// The answer of a registration change: ok, or an error with a description for the log.
struct LoginItemResult {
    bool ok = false;
    QString error;
    bool operator==(const LoginItemResult&) const = default;
};

// Our login item, as system::loginItem().status() reads. Only enabled counts as on. Main thread.
class LoginItem {
public:
    LoginItemStatus status() const;
    LoginItemResult registerItem() const;
    LoginItemResult unregisterItem() const;
};

} // namespace velmor::system
