/*
 * Turns pointer presses, drags and releases on the sheet into a word selection, the opening of a
 * deep dive, or a click on the model's paper, and runs the word actions on that selection. down
 * sorts a press by what lies under it: a dive, whose opening waits for up; a shown word, which
 * starts a selection sized by the click count; or paper, which pressPaper passes to the model's
 * click or turns into only the end of the note being typed. dragged moves the selection's focus,
 * and up clears a plain click's selection and publishes the result. The selection's forms (picked
 * words, text, phrase, passage, line boxes) are all derived afresh from picked() on each call.
 * Most entry points read the model and layout from the host each time and stop when either is
 * gone.
 */
#include "sheet/SheetPointer.h"

#include "model/NotebookModel.h"

#include <algorithm>
#include <cmath>

namespace nolby {

// Allows 8 points of slack on each side of the column: with x at 100 and a width of 500, any x
// from 92 to 608 counts as inside.
bool SheetPointer::inColumn(const SheetLayout& layout, double x) const {
    return x >= layout.x - 8 && x <= layout.x + layout.columnWidth() + 8;
}

// Every change made through here redraws and publishes; down writes selection_ directly and
// notifies only once at its end.
void SheetPointer::setSelection(std::optional<SheetWords::Selection> s) {
    selection_ = s;
    host_.selectionChanged();
}

// Skips the host when nothing is selected, so repeated presses on paper cause no redraw.
void SheetPointer::clearSelection() {
    if (!selection_) return;
    setSelection(std::nullopt);
}

void SheetPointer::down(Point at, int clicks, bool extend) {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    // Above the head, between nothing and below the last slice: no page is pressed.
    std::optional<SheetLayout::PagePoint> hit = model && layout ? layout->pageInside(at) : std::nullopt;
    // The head is offered a press only when no page lies under it; if it declines, the press
    // counts as a miss and clears the selection.
    if (!hit && host_.pressHead(at)) return;
    if (!hit) {
        clearSelection();
        return;
    }
    const int page = hit->index;
    const Point q = hit->pt;
    // A press on a dive only records its id: the opening waits for up, and the selection and the
    // note being typed stay as they were.
    pressedDive_ = SheetWords::dive(*model, q, page);
    if (pressedDive_) return;  // the release opens it

    std::optional<int> w = words_.wordUnder(*model, q, page);
    // Words the writer has not begun are blank paper yet: a press there is on the paper.
    if (w)
        if (const std::optional<NotebookModel::Word> word = words_.word(*model, {page, *w}); word && !model->shown(word->block))
            w.reset();
    // On paper the waiting draft is dropped along with the selection, before the model decides
    // what the press does.
    if (!w) {
        clearSelection();
        typing_.draft.clear();
        pressPaper(*model, *layout, at, page, q);
        return;
    }
    // Pressing a word ends and stores the note being typed, dropping the draft as well.
    if (model->editing.get()) {
        typing_.draft.clear();
        model->commitEditing();
    }
    dragging_ = true;
    clickOnly_ = false;
    const SheetWords::Ref ref{page, *w};
    // The click count picks the span: 2 selects the word; 3 or more select its block's range, or
    // the word alone when blockRange gives none; Shift moves only the focus of an existing
    // selection; a single click selects the word and marks clickOnly_, so a release without a drag
    // clears it again.
    if (clicks == 2) {
        selection_ = SheetWords::Selection{ref, ref};
    } else if (clicks >= 3) {
        const auto range = words_.blockRange(*model, ref);
        selection_ = range ? SheetWords::Selection{{page, range->first}, {page, range->second}}
                           : SheetWords::Selection{ref, ref};
    } else if (extend && selection_) {
        selection_->focus = ref;
    } else {
        selection_ = SheetWords::Selection{ref, ref};
        clickOnly_ = true;
    }
    host_.selectionChanged();
}

void SheetPointer::pressPaper(NotebookModel& model, const SheetLayout& layout, Point at, int page, Point q) {
    // Outside the column, slack included, a press only ends the note being typed.
    if (!inColumn(layout, at.x)) {
        model.commitEditing();
        return;
    }
    // On a block, the answer room counts from 12 points above its top: for a room whose minY is
    // 300, a press at y 288 or lower on the page clicks, while one at 287 only commits.
    if (std::optional<NotebookModel::Hit> block = model.blockHit(q, page)) {
        // Only a check-in question's answer room (and the 12 points above it) takes a note,
        // once the question is written whole.
        if (std::optional<Rect> room = model.answerRoom(block->block); room && q.y >= room->minY() - 12) {
            model.click(q, page);
            return;
        }
        model.commitEditing();
        return;
    }
    // This case applies only when the press is on the last slice's page and more than 40 points
    // below its lowest ink (lowest ink at 500: y above 540). A press inside the open note's own
    // box leaves the note open.
    const bool lastPage = !layout.slices.empty() && layout.slices.back().page == page;
    if (lastPage && q.y > model.lowestInk(page) + 40) {
        // Well below all ink on the last page: typing later starts at the typing spot.
        if (const auto& e = model.editing.get(); e && e->page == page) {
            if (NotebookModel::editingBox(*e).contains(q)) return;
        }
        model.commitEditing();
        return;
    }
    // Everything else, such as gaps between ink or any page but the last, goes to the model's
    // click.
    model.click(q, page);
}

void SheetPointer::dragged(Point to) {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    if (!dragging_ || !selection_ || !model || !layout) return;
    std::optional<SheetLayout::PagePoint> hit = layout->pageInside(to);
    if (!hit) return;
    const std::optional<SheetWords::Ref> r = words_.nearestWord(*model, *layout, hit->pt, hit->index);
    if (!r) return;
    // While the pointer stays on the clicked word the press remains a plain click, so the release
    // can still clear it; the first move onto another word makes it a drag.
    if (clickOnly_ && *r == selection_->anchor) return;  // still on the clicked word
    clickOnly_ = false;
    // Notifies only when the focus actually changes, since a drag reports many points over the
    // same word.
    if (*r != selection_->focus) {
        selection_->focus = *r;
        host_.selectionChanged();
    }
}

void SheetPointer::up() {
    // A pending dive takes precedence over the selection: the press state is reset before the host
    // opens the dive.
    if (pressedDive_) {
        const Uuid id = *pressedDive_;
        dragging_ = clickOnly_ = false;
        pressedDive_.reset();
        host_.open(id);
        return;
    }
    // Read before the reset below, which clears it.
    const bool plainClick = clickOnly_;
    dragging_ = clickOnly_ = false;
    if (plainClick) clearSelection();
    // The selection bar shows only now, after a drag or a double or triple click.
    host_.publishSelection();
}

SheetPointer::Cursor SheetPointer::cursor(Point at) {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    // Without a layout or a page under the point the cursor is the arrow; without a model the dive
    // check is skipped and only the column test remains.
    if (!layout) return Cursor::arrow;
    std::optional<SheetLayout::PagePoint> hit = layout->pageInside(at);
    if (!hit) return Cursor::arrow;
    if (model && SheetWords::dive(*model, hit->pt, hit->index)) return Cursor::pointingHand;
    // The I-beam shows only inside the column (with its slack) and at or below the head.
    if (inColumn(*layout, at.x) && at.y >= layout->head) return Cursor::iBeam;
    return Cursor::arrow;
}

std::optional<SheetWords::Ref> SheetPointer::wordAt(Point at) {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    if (!model || !layout) return std::nullopt;
    std::optional<SheetLayout::PagePoint> hit = layout->pageInside(at);
    if (!hit) return std::nullopt;
    const std::optional<int> w = words_.wordUnder(*model, hit->pt, hit->index);
    if (!w) return std::nullopt;
    return SheetWords::Ref{hit->index, *w};
}

void SheetPointer::menuAt(Point at) {
    const std::optional<SheetWords::Ref> ref = wordAt(at);
    if (!ref) return;
    // lo and hi order the ends, so the test holds whichever way the selection was dragged.
    if (selection_ && selection_->lo() <= *ref && *ref <= selection_->hi()) return;
    setSelection(SheetWords::Selection{*ref, *ref});
}

void SheetPointer::quickLook(Point at) {
    const std::optional<SheetWords::Ref> ref = wordAt(at);
    if (!ref) return;
    // Unlike menuAt, this always replaces the selection, even when the word lies inside it.
    setSelection(SheetWords::Selection{*ref, *ref});
    lookUp();
}

void SheetPointer::lookUpAt(std::optional<Point> at) {
    // With no point, the existing selection is looked up; with no selection either, lookUp returns
    // at once.
    if (at) menuAt(*at);
    lookUp();
}

// ---- The selection's forms ----

std::vector<SheetWords::Picked> SheetPointer::picked() {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    // Recomputed on every call from the current model and layout; each form below calls it again.
    if (!selection_ || !model || !layout) return {};
    return words_.picked(*model, *layout, *selection_);
}

std::string SheetPointer::selectedText() { return SheetWords::selectedText(picked()); }

std::string SheetPointer::phrase() { return SheetWords::phrase(selectedText()); }

std::string SheetPointer::passage() {
    std::shared_ptr<NotebookModel> model = host_.model();
    if (!model) return {};
    return words_.passage(*model, picked());
}

std::vector<Rect> SheetPointer::selectedLines() {
    const SheetLayout* layout = host_.layout();
    if (!layout) return {};
    return SheetWords::selectedLines(*layout, picked());
}

std::vector<Rect> SheetPointer::selectedLines(int onPage) { return SheetWords::linesOnPage(picked(), onPage); }

// ---- Word actions ----

bool SheetPointer::startNote() {
    std::shared_ptr<NotebookModel> model = host_.model();
    if (!model || !selection_) return false;
    // The note belongs to the page of the selection's later end: only the words picked there
    // count, and the block is that of the last of them.
    const int page = selection_->hi().page;
    auto onPage = [&] {
        std::vector<SheetWords::Picked> out;
        for (SheetWords::Picked& p : picked())
            if (p.page == page) out.push_back(std::move(p));
        return out;
    };
    std::vector<SheetWords::Picked> mine = onPage();
    if (mine.empty()) return false;
    const Uuid block = mine.back().word.block;
    // Finds the block's item on a page by id, giving none for a page index out of range.
    auto blockOn = [&](int p) -> std::optional<PageItem> {
        if (p < 0 || p >= static_cast<int>(model->nb->pages.size())) return std::nullopt;
        for (const PageItem& item : model->nb->pages[p].items)
            if (item.id() == block && item.block()) return item;
        return std::nullopt;
    };
    if (!blockOn(page)) return false;
    // The phrase is taken from the selection before the commit below.
    const std::string about = phrase();

    model->commitEditing();
    // Closing the note's room may have moved the block: its words are read again.
    if (std::vector<SheetWords::Picked> again = onPage(); !again.empty()) mine = std::move(again);
    std::vector<Rect> boxes;
    for (const SheetWords::Picked& p : mine) boxes.push_back(p.word.rect);
    const std::vector<Rect> lines = SheetWords::lines(boxes);
    Rect anchor = Rect::null();
    // The anchor is the union of at most the first three lines of those words, widened by 5 points
    // left and right and 3 up and down.
    for (size_t i = 0; i < lines.size() && i < 3; ++i) anchor = anchor.united(lines[i]);
    anchor = anchor.insetBy(-5, -3);

    // The note opens on the block's page, which is made current first so that e.page matches it.
    if (model->pageIndex.get() != page) model->pageIndex.set(page);
    std::optional<PageItem> item = blockOn(page);
    if (item) {
        const Rect r = model->bounds(*item);
        NotebookModel::Editing e;
        e.page = model->pageIndex.get();
        e.id = Uuid::random();
        // The box sits 12 points below the block and spans the page width less 62; for a block
        // whose maxY is 400, y is 412 and below is 394.
        e.x = 38;
        e.y = r.maxY() + 12;
        e.width = model->nb->pageW - 62;
        e.isNew = true;
        e.spoken = false;
        e.anchor = anchor;
        e.about = about;
        e.below = r.maxY() - 6;
        model->editing.set(e);
        model->openGap();
    }
    clearSelection();
    typing_.draft.clear();
    typing_.revealCaret = true;
    host_.setNeedsRelayout();
    // Reports whether a note is open now; when the block is no longer on the page, no new note is
    // set.
    return model->editing.get().has_value();
}

void SheetPointer::explain() {
    std::shared_ptr<NotebookModel> model = host_.model();
    if (!model || !startNote()) return;
    // The new note is filled with a fixed request, following is turned on, and the note is
    // committed before the model is asked.
    model->editing.modify([](std::optional<NotebookModel::Editing>& e) {
        if (e) e->text = "explain this more simply";
    });
    host_.setFollowing(true);
    model->commitEditing();
    model->ask();
    host_.haptic();
}

void SheetPointer::goDeeper() {
    if (!selection_) return;
    const int page = selection_->hi().page;
    const std::string words = phrase();
    // An empty phrase stops here; the line boxes and the passage are read before clearSelection,
    // since both come from the selection.
    if (words.empty()) return;
    const std::vector<Rect> rects = selectedLines(page);
    const std::string text = passage();
    clearSelection();
    host_.dive(words, text, page, rects);
}

void SheetPointer::copy() {
    const std::string text = selectedText();
    // Empty text leaves the clipboard untouched.
    if (!text.empty()) host_.setClipboardText(text);
}

std::optional<SheetWords::Selection> SheetPointer::allWords() {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    if (!model || !layout) return std::nullopt;
    // From the first word of the first page with words to the last word of the last one,
    // each looked for from its end of the sheet: the menus ask whenever they are refreshed,
    // and the pages between (thousands, in a large notebook) need not be laid out for it.
    const std::vector<SheetLayout::Slice>& slices = layout->slices;
    // The first page with words is searched from the front and the last from the back; once a
    // first page is found, the backward search finds a page too.
    const auto first = std::find_if(slices.begin(), slices.end(),
                                    [&](const SheetLayout::Slice& s) { return !words_.words(*model, s.page).empty(); });
    if (first == slices.end()) return std::nullopt;
    const auto last = std::find_if(slices.rbegin(), slices.rend(),
                                   [&](const SheetLayout::Slice& s) { return !words_.words(*model, s.page).empty(); });
    // The index of the last word, so the size minus one.
    const int lastWord = static_cast<int>(words_.words(*model, last->page).size()) - 1;
    return SheetWords::Selection{{first->page, 0}, {last->page, lastWord}};
}

void SheetPointer::selectAll() {
    if (std::optional<SheetWords::Selection> all = allWords()) setSelection(*all);
}

void SheetPointer::lookUp() {
    std::shared_ptr<NotebookModel> model = host_.model();
    const SheetLayout* layout = host_.layout();
    if (!model || !layout || !selection_) return;
    const std::optional<NotebookModel::Word> w = words_.word(*model, selection_->lo());
    if (!w) return;
    // Maps the word's page box to the sheet; with no mapping, nothing is shown.
    const std::optional<Rect> box = layout->view(w->rect, selection_->lo().page);
    if (!box) return;
    // 17 points at the layout's scale; the baseline lies 0.2 of that above the box's bottom, so at
    // scale 1 it is 3.4 points up.
    const double size = 17 * layout->scale;
    // The words as they stand: the dictionary trims them itself, and tries back the full
    // stops and apostrophes some of its words end with ("a.m.", "Mrs.").
    host_.lookUp(selectedText(), {box->minX(), box->maxY() - 0.2 * size}, size);
}

}  // namespace nolby
