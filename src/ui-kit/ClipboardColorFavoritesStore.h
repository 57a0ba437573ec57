#pragma once
// Up to eight colours the user applied in the colour picker, oldest first, kept in the user
// defaults under "clipboardColor.favorites" as an array of hexadecimal texts, so the picker can
// offer them again. Two colours are the same favourite when their texts are equal. Loaded once when
// first used (texts that are not colours are skipped; nothing is de-duplicated, cut or written back)
// and written only by add() and remove(); changes made to the defaults elsewhere are not followed.
// One shared instance for the life of the process; main thread. Views follow colorsChanged.

#include "ui-kit/Color.h"

#include <QObject>
#include <QString>

#include <vector>

namespace velmor {

class ClipboardColorFavoritesStore : public QObject {
    Q_OBJECT

public:
    static ClipboardColorFavoritesStore& shared();

    ClipboardColorFavoritesStore();

    const QString defaultsKey = QStringLiteral("clipboardColor.favorites");
    const int maxCount = 8;

    const std::vector<Color>& colors() const { return favorites; }

    // The colour becomes the newest favourite, the oldest going beyond eight; a colour without a
    // text, or already a favourite (which keeps its place), changes nothing and writes nothing.
    void add(const Color& color);
    // Every favourite with the colour's text goes, and the list is written even when none did; a
    // colour without a text changes nothing.
    void remove(const Color& color);
    // Writes the texts of the favourites, replacing the stored value.
    void save();

signals:
    void colorsChanged();

private:
    std::vector<Color> favorites;
};

} // namespace velmor
