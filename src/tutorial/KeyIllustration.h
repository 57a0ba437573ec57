#pragma once
// What a key picture of the tutorial shows, as a value: numbered columns ("第一步" …), each a row of
// captioned key groups joined by "+" or "或", each group one or more key caps with whether they are
// lit. The lessons' choices (which caps, which order, which light) are made by plain functions that
// return this; KeyIllustrationView draws it. Pure value; any thread.

#include <QString>

#include <variant>
#include <vector>

namespace velmor {

struct KeyIllustration {
    struct Cap {
        bool modifier = false; // a modifier cap shows symbol over name; an ordinary cap its label
        QString label;
        QString symbol;
        QString name;
        bool highlight = false;
        bool operator==(const Cap&) const = default;
    };
    struct Group {
        QString caption;
        std::vector<Cap> caps;
        bool operator==(const Group&) const = default;
    };
    enum class Connector { plus, or_ };
    using Item = std::variant<Group, Connector>;
    struct Column {
        QString title;
        std::vector<Item> items;
        bool operator==(const Column&) const = default;
    };

    std::vector<Column> columns;
    bool operator==(const KeyIllustration&) const = default;

    // Every cap in reading order (column by column, left to right).
    std::vector<Cap> caps() const;
    // The same picture but for which caps are lit: a view can keep its caps and spring them.
    bool hasSameShape(const KeyIllustration& other) const;
};

} // namespace velmor
