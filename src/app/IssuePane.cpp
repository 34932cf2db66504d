/*
 * Builds the pane that shows one notebook in an issue view. A scroll view over the sheet takes the
 * pane's dive, open, close and focus actions, a definitions popup and a head set on the sheet. The
 * pane's own actions start from those of its state. Explain and go deeper are routed to the
 * sheet's pointer.
 */
#include "app/IssuePane.h"

#include "library/Library.h"
#include "platform/Defaults.h"
#include "platform/Definitions.h"
#include "sheet/SheetHead.h"
#include "sheet/SheetView.h"
#include "ui/WebBrowser.h"
#include "ui/sheet/DefinitionPopup.h"

namespace nolby {

IssuePane::IssuePane(std::shared_ptr<NotebookModel> model, PaneActions actions, bool outline,
                     std::shared_ptr<Scheduler> scheduler, std::shared_ptr<PressSource> press,
                     std::shared_ptr<Library> library, QWidget* parent)
    : SheetPane(model, outline, parent, scheduler->clock()), model_(model) {
    scroll_ = new SheetScrollView(model, state(), scheduler, press, this);
    scroll_->setActions(SheetActions{actions.dive, actions.open, actions.close, actions.focused});
    // Held by shared pointer and captured by the popup's lookup callback, so the page lives as
    // long as that callback.
    auto web = std::make_shared<DictionaryPage>(Defaults::standard(), WebBrowser::open);
    scroll_->setDefinitions(std::make_shared<DefinitionPopup>(
        scroll_->viewport(), Dictionary::standard(),
        [web](const std::string& phrase, std::function<void(bool)> done) { web->open(phrase, std::move(done)); }));
    head_ = std::make_shared<SheetHead>(model, 0, 1, actions.close, nullptr,
                                        SheetHead::Sources{std::move(press), std::move(library)});
    scroll_->sheet().setHead(head_);
    setSheet(scroll_);
    Actions chrome = through(state());
    // Weak, so these actions do not keep the sheet alive; once it is gone they do nothing.
    std::weak_ptr<SheetView> sheet = scroll_->sharedSheet();
    chrome.explain = [sheet] {
        if (auto s = sheet.lock()) s->pointer().explain();
    };
    chrome.goDeeper = [sheet] {
        if (auto s = sheet.lock()) s->pointer().goDeeper();
    };
    setActions(std::move(chrome));
}

}  // namespace nolby
