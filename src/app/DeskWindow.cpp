#include "app/DeskWindow.h"

namespace nolby {

DeskWindow::DeskWindow(std::shared_ptr<AppContext> context, std::function<void(const Uuid&)> openInWindow,
                       QWidget* parent)
    : AppWindow(parent) {
    setWindowTitle("Nolby");
    openAt(context->defaults, "desk-window-frame", {1280, 860});
    setObjectName("desk");
    desk_ = new DeskView(std::move(context), std::move(openInWindow), this);
    // The window is named after the notebook it shows.
    connect(desk_, &DeskView::titleChanged, this, &QWidget::setWindowTitle);
    setCentralWidget(desk_);
    commands_ = new NolbyCommands(menuBar(), this);
}

DeskWindow::~DeskWindow() {
    // The commands ask this window what it shows whenever the focus moves, and it moves as
    // the window's widgets go: they go first, while this is still a desk to ask.
    delete commands_;
}

std::shared_ptr<NotebookModel> DeskWindow::focusedIssue() const {
    return desk_->issueView() ? desk_->issueView()->focused() : nullptr;
}

std::optional<DeskActions> DeskWindow::desk() const {
    return DeskActions{[desk = desk_] { desk->newIssue(); }};
}

std::optional<Dives> DeskWindow::dives() const {
    return desk_->issueView() ? std::optional(diveStack(desk_->issueView())) : std::nullopt;
}

void DeskWindow::shut() { desk_->shut(); }

}  // namespace nolby
