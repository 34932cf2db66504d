#pragma once
// The ink bounds a sheet's bands are made of, exact or guessed. A band is exact when every
// item of its page has its ink's bounds (laid out, for the pages the sheet shows); a large
// notebook's far pages are first given bands guessed from what their items store (a note's
// place, width and length of text, a stroke's points, a block's place and height), so that
// the sheet opens without laying out thousands of pages, and their ink's bounds are laid out
// after, in the background, replacing the guesses (SheetView keeps the view still meanwhile).
//
// A guess is only ever drawn around: the pages near the view always have exact bands.

#include "model/NotebookModel.h"
#include "platform/Geometry.h"

namespace nolby::SheetBands {

// Where an item's ink is guessed to lie on its page, from what the item stores alone; null
// when it stores nothing to guess from. Cheap: no layout.
Rect guess(const PageItem& item, double pageW);

// The bounds of an item's ink for a band: exact when the ink cache knows them or `exact` asks
// for them (laid out now when they are not known), else guessed; `guessed` tells which.
Rect of(NotebookModel& model, const PageItem& item, bool exact, bool& guessed);

}  // namespace nolby::SheetBands
