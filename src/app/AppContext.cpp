/*
 * Builds the one set of shared pieces that the app's windows are made from, and hands out bundles
 * of them. standard makes the gateway, configures the press before the library, then takes their
 * shared instances. makeModel copies the context's fields into tutor services for a notebook
 * model. issueServices gives an issue view callbacks: making models holds the context strongly,
 * while opening an issue window holds it only weakly. issueView adds the hooks that run when the
 * view is shown and when it closes.
 */
#include "app/AppContext.h"

#include "app/DebugHooks.h"
#include "app/IssueWindow.h"
#include "app/OpenIssues.h"
#include "tutor/Attestor.h"
#include "tutor/Painter.h"
#include "tutor/Spend.h"
#include "tutor/TokenStore.h"

namespace nolby {

std::shared_ptr<AppContext> AppContext::standard(std::shared_ptr<Scheduler> scheduler,
                                                 std::shared_ptr<FolderLock> lock,
                                                 std::shared_ptr<Gateway::Address> address,
                                                 std::optional<Uuid> opening) {
    auto context = std::make_shared<AppContext>();
    context->scheduler = scheduler;
    // Without an address the gateway uses the fixed default base.
    if (!address) address = Gateway::Address::fixed(Gateway::defaultBase());
    context->gateway = Gateway::make(scheduler, std::move(address), TokenStore::user(), Attestor::unsupported());
    // The press must know its painter before the library (which forgets covers through it)
    // is first made.
    Press::configure(scheduler, Painter::forPress(context->gateway));
    Library::configure(scheduler, std::move(lock), opening);
    context->press = Press::shared();
    context->library = Library::shared();
    context->defaults = Defaults::standard();
    return context;
}

std::shared_ptr<NotebookModel> AppContext::makeModel(Notebook notebook) const {
    TutorSession::Services tutor;
    tutor.library = library;
    tutor.scheduler = scheduler;
    tutor.gateway = gateway;
    tutor.defaults = defaults;
    tutor.press = press;
    tutor.now = now;
    tutor.warmup = warmup;
    auto model = NotebookModel::make(std::move(notebook), TutorSession::modelServices(std::move(tutor), haptics));
    // Every model made here starts in the scrolling-sheet mode.
    model->scroll.set(true);
    return model;
}

IssueServices AppContext::issueServices() const {
    IssueServices services;
    services.library = library;
    services.scheduler = scheduler;
    services.press = press;
    services.haptics = haptics;
    // shared_from_this requires that the context is already owned by a shared_ptr, as standard
    // makes it.
    auto self = shared_from_this();
    // The models callback keeps the context alive for as long as the services are held.
    services.models = [self](Notebook notebook) { return self->makeModel(std::move(notebook)); };
    // In a window of its own, to be read beside the one the learner writes in.
    std::weak_ptr<const AppContext> weak = self;
    // A context already gone opens nothing, and an issue already open in a window is raised
    // instead of getting a second one.
    services.show = [weak](const Uuid& id) {
        std::shared_ptr<const AppContext> context = weak.lock();
        if (!context || OpenIssues::shared().raise(id)) return;
        (new IssueWindow(std::const_pointer_cast<AppContext>(context), id))->show();
    };
    return services;
}

IssueView* AppContext::issueView(std::shared_ptr<NotebookModel> model, std::function<void()> close,
                                 QWidget* parent) const {
    auto* view = new IssueView(issueServices(), std::move(model), std::move(close), parent);
    // A weak scheduler keeps the view from holding the scheduler alive; the hooks are skipped once
    // it has gone.
    std::weak_ptr<Scheduler> weak = scheduler;
    view->onShown = [weak](const std::shared_ptr<NotebookModel>& shown) {
        if (auto s = weak.lock()) DebugHooks::apply(shown, s);
    };
    view->onClosing = [](const std::shared_ptr<NotebookModel>& closing) { DebugHooks::keepQuestion(*closing); };
    return view;
}

int64_t AppContext::repliesThisMonth() const {
    if (!defaults) return 0;
    // Without a clock of its own the count uses ReferenceClock's time; with no settings there are
    // no records, so zero.
    return Spend::thisMonth(*defaults, now ? now() : ReferenceClock::now()).turns;
}

}  // namespace nolby
