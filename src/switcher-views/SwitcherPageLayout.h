#pragma once

namespace velmor {

// The page model every part of a session agrees on: the panel shows `rowsPerPage` rows of
// `columns` cards at a time; `currentPage` (from 0) holds the selection.
struct SwitcherPageLayout {
    int columns = 0;
    int rowsPerPage = 1;
    int pageCount = 1;
    int currentPage = 0;
    int cardsPerPage = 0;
    bool operator==(const SwitcherPageLayout&) const = default;
};

} // namespace velmor
