// Notices that stay: what the learner must not miss (their writing kept in a copy when the
// other side changed the same thing) is told until they dismiss it; a passing notice shown
// meanwhile ("Undone") covers it only for its own time.
#include "model/NotebookModel.h"

namespace nolby {

void NotebookModel::tell(std::string text, std::string action, std::optional<Uuid> opens, std::function<void()> act) {
    Notice shown;
    shown.text = std::move(text);
    shown.action = std::move(action);
    shown.stays = true;
    shown.opens = opens;
    standing_.emplace(shown, act);
    notice.set(shown);
    noticeAction = std::move(act);
}

void NotebookModel::noticeEnded() {
    if (!standing_) {
        notice.set(std::nullopt);
        return;
    }
    notice.set(standing_->first);
    noticeAction = standing_->second;
}

void NotebookModel::answerNotice(bool act) {
    std::function<void()> action = std::move(noticeAction);
    noticeAction = nullptr;
    if (standing_ && notice.get() && notice.get()->id == standing_->first.id) standing_.reset();
    noticeEnded();
    if (act && action) action();
}

}  // namespace nolby
