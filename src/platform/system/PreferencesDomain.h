#pragma once
// One preference domain of the current user ("com.apple.dock"), kept in the property-list file
// "Library/Preferences/<domain>.plist" of the home folder, binary or XML. synchronize() reads the
// file afresh; copyAppValue() answers from what the last synchronisation read. Both are calls of
// the installed system service. Any thread; one instance per reader (no shared state).

#include "platform/Value.h"

#include <QString>

namespace velmor::system {

class PreferencesDomain {
public:
    explicit PreferencesDomain(QString domain);

    // Reads the file. False when it is missing, unreadable, not a property list or not a
    // dictionary at its root; the values read before are dropped then, so a failed read never
    // passes for an empty domain.
    bool synchronize();
    // The value under key, none when absent (or when the last synchronisation failed).
    platform::Value copyAppValue(const QString& key) const;

    // The file the domain lives in.
    QString path() const;

private:
    QString domain;
    platform::Value values;
};

inline PreferencesDomain preferences(const QString& domain) { return PreferencesDomain(domain); }

} // namespace velmor::system
