#pragma once
// The pages of files the process maps (its own code, the libraries', fonts and data) stay resident
// from their first touch until the process ends, used again or not. Starting touches several times
// what a switcher session does: the dynamic linker reads every library's symbol and relocation
// tables, and constructors and set-up code run once. Once start-up is over the process lets go of
// its mappings of those pages. The page cache keeps them (other processes share them, and a later
// touch maps a page again with a minor fault), so what stays resident is what is used afterwards.
// Only private read-only mappings whose every page is still the file's own are let go: a page the
// process wrote (relocated data made read-only afterwards) would lose what was written. Linux only;
// any thread.

#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace velmor::system {

// An address range of one mapping and how much of it is resident.
struct FileMapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::int64_t residentBytes = 0;
    bool operator==(const FileMapping&) const = default;
};

// The mappings in `smaps` (the text of /proc/<pid>/smaps) that can be let go and mapped again from
// their file: backed by a file, private, not writable, not locked, with resident pages and no
// anonymous (copied) page among them. A malformed entry is skipped.
std::vector<FileMapping> releasableFileMappings(QByteArrayView smaps);

// Lets go of this process's mappings of the pages releasableFileMappings() finds in its own smaps;
// the bytes that were resident in them (0 where the system cannot tell or do it).
std::int64_t releaseStartUpFilePages();

} // namespace velmor::system
