#include "app/DeskView.h"

#include "app/DebugHooks.h"
#include "app/DebugHooksPalette.h"
#include "app/OpenIssues.h"
#include "app/Router.h"

namespace nolby {

DeskView::DeskView(std::shared_ptr<AppContext> context, std::function<void(const Uuid&)> openInWindow, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), openInWindow_(std::move(openInWindow)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    Newsstand::Services services;
    services.library = context_->library;
    services.press = context_->press;
    services.scheduler = context_->scheduler;
    services.repliesThisMonth = [context = context_] { return context->repliesThisMonth(); };
    if (context_->now) services.today = context_->now;
    Newsstand::Actions actions;
    actions.open = [this](const NotebookHead& n) { show(n.id); };
    actions.openInWindow = [this](const NotebookHead& n) {
        if (!OpenIssues::shared().raise(n.id) && openInWindow_) openInWindow_(n.id);
    };
    actions.begin = [this](const std::string& question) { begin(question); };
    newsstand_ = new Newsstand(std::move(services), std::move(actions), this);
    stack_->addWidget(newsstand_);
    // A topic handed in while the desk was away is begun as soon as it is shown; until then
    // the shelf is held back, so that a desk opening straight on a lesson lays out and draws
    // ahead nothing of a shelf that is never seen.
    learnWatch_ = Router::shared().learn.observe([this] {
        if (started_) takeLearn();
        else holdShelfForLesson();
    });
}

DeskView::~DeskView() { shut(); }

void DeskView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    applyDeskHooks();
    takeLearn();
    // A shelf held back for a topic that began nothing (a blank one) shows after all.
    if (stack_->currentWidget() == newsstand_ && newsstand_->isHidden()) newsstand_->show();
}

void DeskView::holdShelfForLesson() {
    if (stack_->currentWidget() == newsstand_) newsstand_->setHidden(Router::shared().learn.get().has_value());
}

void DeskView::applyDeskHooks() {
    // The shelf follows the desktop's own preference unless the appearance was named.
    if (auto appearance = DebugHooks::applyAppearance())
        newsstand_->setScheme(*appearance == LaunchArguments::Appearance::light ? ColorScheme::Scheme::light
                                                                                : ColorScheme::Scheme::dark);
    if (auto head = DebugHooks::autoOpenForTesting(*context_->library)) show(head->id);
}

void DeskView::takeLearn() {
    auto& learn = Router::shared().learn;
    if (!learn.get()) return;
    const std::string topic = NotebookModel::trimmed(*learn.get());
    if (topic.empty()) {
        learn.set(std::nullopt);  // a blank topic begins nothing
        return;
    }
    learn.set(std::nullopt);
    begin(topic);
}

void DeskView::show(const Notebook& notebook) {
    if (OpenIssues::shared().raise(notebook.id)) return;
    std::optional<Notebook> stored = context_->library->latest(notebook.id);
    setModel(context_->makeModel(stored ? std::move(*stored) : notebook));
}

void DeskView::show(const Uuid& id) {
    if (OpenIssues::shared().raise(id)) return;
    // A large notebook takes a while to read: once, here, and moved into its model.
    if (std::optional<Notebook> stored = context_->library->latest(id)) setModel(context_->makeModel(std::move(*stored)));
}

void DeskView::showNamed(const std::string& named) {
    context_->library->rescan();
    std::optional<NotebookHead> head = DebugHooks::named(*context_->library, named);
    if (!head || (model_ && model_->nb->id == head->id)) return;
    show(head->id);
}

void DeskView::begin(const std::string& question) {
    Notebook notebook = context_->library->create(1600, 600);
    if (!question.empty())
        Router::shared().pendingQuestion.modify(
            [&](std::map<Uuid, Router::Pending>& questions) { questions[notebook.id] = Router::Pending{question}; });
    show(notebook);
}

void DeskView::newIssue() {
    if (model_) close();
    newsstand_->ask();
}

void DeskView::close() {
    setModel(nullptr);
    context_->library->sortByRecent();
}

void DeskView::shut() {
    if (issue_) issue_->closeModels();
}

void DeskView::setModel(std::shared_ptr<NotebookModel> model) {
    if (issue_) {
        // The old notebook keeps its typed note and is saved as it goes.
        issue_->closeModels();
        stack_->removeWidget(issue_);
        issue_->deleteLater();
        issue_ = nullptr;
    }
    model_ = std::move(model);
    if (!model_) {
        stack_->setCurrentWidget(newsstand_);
        newsstand_->refresh();
        emit titleChanged(title());
        return;
    }
    issue_ = context_->issueView(model_, [this] { close(); }, this);
    connect(issue_, &IssueView::titleChanged, this, &DeskView::titleChanged);
    stack_->addWidget(issue_);
    stack_->setCurrentWidget(issue_);
    emit titleChanged(title());
}

QString DeskView::title() const { return issue_ ? issue_->title() : QStringLiteral("Nolby"); }

}  // namespace nolby
