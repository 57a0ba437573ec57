#pragma once
// How the record field sizes its text: in a dialog form (full width) the text sits at the leading
// edge of a box that takes the width offered; in a settings row the box is exactly 60 pt wide at rest
// (a longer key text is cut) and grows to fit the prompt while recording. Pure value.

#include <QtGlobal>

#include <optional>

namespace velmor {

struct RecordBoxTextFrame {
    bool isRecording = false;
    bool fullWidth = false;

    static constexpr double kCompactWidth = 60;

    double horizontalPadding() const { return fullWidth || isRecording ? 10 : 0; }
    double verticalPadding() const { return fullWidth ? 8 : 5; }
    // The frame's width for a text of that natural width; none: as wide as offered, at least the
    // padded text.
    std::optional<double> width(double textWidth) const
    {
        if (fullWidth) return std::nullopt;
        if (!isRecording) return kCompactWidth;
        return textWidth + 2 * horizontalPadding();
    }
    Qt::Alignment alignment() const { return fullWidth ? (Qt::AlignLeading | Qt::AlignVCenter) : Qt::AlignCenter; }

    bool operator==(const RecordBoxTextFrame&) const = default;
};

} // namespace velmor
