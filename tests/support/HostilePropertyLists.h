#pragma once
// Property lists built byte by byte for tests of what a hostile Dock file can do: nesting deeper
// than any reader's stack, and binary object tables whose containers share children.

#include <QByteArray>
#include <QString>

#include <vector>

namespace velmor::test {

// A binary property list written object by object. Each object is its encoded bytes; container
// objects refer to others by index. The top object is object 0.
class BinaryPropertyList {
public:
    // Returns the new object's index.
    int string(const QByteArray& ascii);
    int array(const std::vector<int>& items);
    int dict(const std::vector<std::pair<int, int>>& keysAndValues);
    // An object whose bytes are given as they are.
    int raw(const QByteArray& bytes);

    // The whole file. refSize 0: the smallest that fits the object count.
    QByteArray bytes(int refSize = 0) const;

private:
    struct Object {
        int marker = 0; // container kind (0xA0 array, 0xD0 dictionary), 0 for raw bytes
        QByteArray payload;
        std::vector<int> refs;
    };
    int add(Object object);
    std::vector<Object> objects;
};

// `<plist>` holding `levels` arrays nested in one another, each closed: levels + 1 elements deep.
QByteArray nestedXmlArrays(int levels);
// The crash file: `size` bytes of "<array>" after the XML header, never closed.
QByteArray unclosedXmlArrays(qsizetype size);
// A chain of `depth` dictionaries each referring twice to the next one (as "a" and "b"): a file of
// a few hundred bytes that expands into 2^depth dictionaries.
QByteArray sharedReferenceChain(int depth);
// `levels` arrays nested in one another, each referenced once.
QByteArray nestedBinaryArrays(int levels);
// Writes the bytes as the whole file (folders made as needed); false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace velmor::test
