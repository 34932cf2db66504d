#include "app/IssueWindow.h"

#include "app/OpenIssues.h"
#include "ui/library/ColorScheme.h"
#include "ui/library/Table.h"

namespace nolby {

IssueWindow::IssueWindow(std::shared_ptr<AppContext> context, Uuid id, QWidget* parent)
    : AppWindow(parent), context_(std::move(context)), id_(id) {
    setWindowTitle("Issue");
    setAttribute(Qt::WA_DeleteOnClose);
    commands_ = new NolbyCommands(menuBar(), this);
    openAt(context_->defaults, "issue-window-frame", {1200, 840});
    if (auto notebook = context_->library->latest(id_)) {
        model_ = context_->makeModel(std::move(*notebook));
        issue_ = context_->issueView(model_, [this] { close(); }, this);
        // Named after its notebook, and renamed with it.
        setWindowTitle(issue_->title());
        connect(issue_, &IssueView::titleChanged, this, &QWidget::setWindowTitle);
        setCentralWidget(issue_);
        OpenIssues::shared().add(id_, this);
        // The notebook it shows may go on under another id (its file refused writing, and the
        // learner's writing went on in a copy): the window is then the copy's, and the
        // original, opened from the shelf, gets a window of its own.
        idWatch_ = model_->nb.observe([this] {
            if (model_->nb->id == id_) return;
            OpenIssues::shared().remove(id_, this);
            id_ = model_->nb->id;
            OpenIssues::shared().add(id_, this);
        });
    } else {
        setCentralWidget(new Table(new ColorScheme(this), this));
    }
}

IssueWindow::~IssueWindow() {
    retire();
    shut();
}

std::shared_ptr<NotebookModel> IssueWindow::focusedIssue() const { return issue_ ? issue_->focused() : nullptr; }

std::optional<Dives> IssueWindow::dives() const { return issue_ ? std::optional(diveStack(issue_)) : std::nullopt; }

void IssueWindow::shut() {
    OpenIssues::shared().remove(id_, this);
    if (issue_) issue_->closeModels();
}

}  // namespace nolby
