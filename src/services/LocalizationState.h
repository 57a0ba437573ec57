#pragma once
#include "services/AppLanguage.h"
#include "services/Localization.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor {

// The shared state behind the language choice and L(): the cached chosen language and the table
// cache, behind one lock that is never held while files are read. One per composition root.
class LocalizationState {
public:
    static LocalizationState& shared();

    std::mutex lock;
    std::optional<AppLanguage> chosen;
    std::map<AppLanguage, std::shared_ptr<const LocalizationTable>> tables;
};

} // namespace velmor
