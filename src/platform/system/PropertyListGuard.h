#pragma once
// Looks at a property list's bytes before libplist parses them, and turns away the ones that would
// hurt the process. libplist recurses once per level of nesting while it parses and again while it
// frees, so a file of a few hundred kilobytes of nested tags overflows the stack; and it copies a
// binary list's object graph into a tree, so containers that refer to the same container twice,
// level after level, expand exponentially from a file of a few hundred bytes. Real files nest a
// handful of levels and never share a container between two parents (writers share only equal
// strings, numbers and dates), so the bounds below are far from anything real.
//
// Linear in the size of the bytes; no allocation beyond one bit per binary object. Any thread.

#include <QByteArray>

#include <cstdint>

namespace velmor::system {

class PropertyListGuard {
public:
    PropertyListGuard() = delete;

    // Levels of nested containers (binary) or elements (XML) a readable list may have.
    static constexpr int kMaxDepth = 512;
    // Nodes a binary list may expand to (every reference counts, keys too).
    static constexpr int64_t kMaxNodes = 100000;

    enum class Verdict {
        acceptable,      // libplist may parse it (which does not mean that it is a property list)
        tooDeep,         // nested beyond kMaxDepth
        sharedContainer, // a binary container referenced from two places (or from inside itself)
        tooManyNodes,    // a binary list expanding beyond kMaxNodes
        malformed,       // a binary list whose object table points outside the file
    };

    static Verdict check(const QByteArray& bytes);
};

} // namespace velmor::system
