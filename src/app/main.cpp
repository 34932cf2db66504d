// Nolby: the desk window with the shelf, issue windows, and the tutor behind the gateway.

#include "app/AppContext.h"
#include "app/AppFaces.h"
#include "app/ComeForward.h"
#include "app/DebugHooks.h"
#include "app/DeskWindow.h"
#include "app/FolderHandOver.h"
#include "app/FrameLog.h"
#include "app/GiveBack.h"
#include "app/IssueWindow.h"
#include "app/LaunchArguments.h"
#include "app/LearnShortcut.h"
#include "app/LessonShot.h"
#include "app/NotebooksWatch.h"
#include "app/OneInstance.h"
#include "app/QuitSignals.h"
#include "app/Router.h"
#include "app/ShelfDrawn.h"
#include "app/UnsavedAtQuit.h"
#include "app/UnsavedWatch.h"
#include "app/Usage.h"
#include "platform/DataFolder.h"
#include "sheet/SheetMarks.h"
#include "tutor/LocalGateway.h"
#include "platform/Damage.h"
#include "ui/QtScheduler.h"

#include "NolbyVersion.h"

#include <QApplication>
#include <QDialog>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using namespace nolby;

namespace {

// The gateway named by NOLBY_API, else this user's one at the usual address, else one of our own
// (`own`), started when the tutor or the press first needs it.
std::shared_ptr<Gateway::Address> gatewayAddress(const LaunchArguments& arguments, std::optional<std::string> apiKey,
                                                 std::shared_ptr<LocalGateway>& own) {
    if (std::optional<std::string> named = Gateway::namedBase()) return Gateway::Address::fixed(*named);
    LocalGateway::Options options;
    if (arguments.gatewayAt) options.usual = *arguments.gatewayAt;
    options.apiKey = std::move(apiKey);
    own = std::make_shared<LocalGateway>(std::move(options));
    return own;
}

// The app's windows as a hand-over of the folder sees them: the notebook in the desk and
// those in windows of their own.
FolderHandOver::Windows handOverWindows(DeskWindow& desk, std::function<void(const Uuid&)> openInWindow,
                                        std::shared_ptr<Library> library) {
    auto issueWindows = [] {
        std::vector<IssueWindow*> out;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<IssueWindow*>(widget); window && window->model() && !window->retired())
                out.push_back(window);
        return out;
    };
    FolderHandOver::Windows w;
    w.shown = [&desk, issueWindows] {
        FolderHandOver::Shown shown;
        if (const auto& model = desk.deskView()->model()) shown.desk = model->nb->id;
        for (IssueWindow* window : issueWindows()) shown.windows.push_back(window->id());
        return shown;
    };
    w.close = [&desk, issueWindows] {
        if (desk.deskView()->model()) desk.deskView()->close();
        for (IssueWindow* window : issueWindows()) window->close();
    };
    w.reopen = [&desk, openInWindow, library](const FolderHandOver::Shown& shown) {
        if (shown.desk)
            desk.deskView()->show(*shown.desk);
        for (const Uuid& id : shown.windows) openInWindow(id);
    };
    w.quit = [] { QApplication::quit(); };
    return w;
}

// Quits whatever runs: the event loop, and a dialog of the start (the topic asked for, a
// refusal) that runs one of its own.
void quitNow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
    QApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
    GiveBack::mapLargeAllocations();
    if (Version::answered(argc, argv, "nolby")) return 0;
    if (const std::optional<int> status = Usage::answered(argc, argv)) return *status;
    // An ending signal quits the app as its Quit command does, whenever it comes; a second
    // ends it at once.
    QuitSignals::catchEarly();
    // The model's key is for the gateway this app may start, and for nothing else it starts.
    std::optional<std::string> apiKey = LocalGateway::takeApiKey();
    // What a launcher gave this start for coming forward, read before Qt's X11 connection
    // takes the startup id out of the environment: a running instance is handed both.
    const std::string activationToken = LearnLine::token(std::getenv("XDG_ACTIVATION_TOKEN"));
    const std::string startupId = LearnLine::token(std::getenv("DESKTOP_STARTUP_ID"));
    // A stylus's every sample goes into the stroke it draws: the window system must not
    // merge a burst of them into the last (the mouse's are held apart while it draws).
    QApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Nolby");
    QApplication::setDesktopFileName("app.nolby.Nolby");
    QuitSignals::install(&app, quitNow);
    const LaunchArguments arguments = LaunchArguments::parse(argc, argv);
    SheetMarks::caretArgument = arguments.caret;
    FrameDrawing::asBefore = arguments.wholeFrames;

    // What this start asks for: a lesson (`--learn "topic"`), a notebook (`-open`), or only
    // the desk. An instance already running on the data folder takes it and this one ends.
    LearnLine::Request request;
    if (arguments.learn) {
        std::optional<std::string> topic = arguments.learn->topic;
        if (!topic) topic = LearnShortcut::askForTopic();
        if (!topic) return 0;  // asked, and nothing given
        request = {LearnLine::Request::Kind::learn, *topic};
    } else if (arguments.open) {
        request = {LearnLine::Request::Kind::open, *arguments.open};
    }
    request.activationToken = activationToken;
    request.startupId = startupId;
    const std::filesystem::path dataFolder = Platform::support();
    const QString doorPath = QString::fromStdString(LearnLine::socketPath(dataFolder));
    // Said as it happens: a start from a terminal is never silent for long.
    const OneInstance::Claim claim = OneInstance::claim(request, dataFolder, doorPath, [](std::string_view line) {
        std::cerr << "nolby: " << line << std::endl;
    });
    if (claim.outcome == OneInstance::Claim::Outcome::handedOff) return 0;
    if (claim.outcome == OneInstance::Claim::Outcome::refused) {
        OneInstance::sayRefused(dataFolder);
        return 1;
    }
    if (QuitSignals::asked()) return 0;  // asked to end while it waited: nothing was opened
    // Later starts hand their requests to this instance; they wait for its answer while it
    // loads, so the door opens as soon as the folder is ours.
    LearnShortcut door(doorPath);
    // Noted in the lock file while this instance holds the folder: another that finds the
    // folder taken (both started on a read-only disk) hands its notebooks over through it.
    if (door.listen()) claim.lock->setNote(doorPath.toStdString());

    // The handwriting and print faces, for this process only.
    AppFaces::registerAll();

    auto scheduler = std::make_shared<QtScheduler>();
    std::shared_ptr<LocalGateway> ownGateway;
    // From here on notes may be due or being written: a further ending signal leaves them to
    // the quit under way rather than cutting it short.
    QuitSignals::saving(true);
    // A notebook named by its id is kept as the library loads it: a large one is then not
    // decoded a second time before its first frame.
    const std::optional<Uuid> opening = arguments.open ? Uuid::parse(*arguments.open) : std::nullopt;
    auto context = AppContext::standard(scheduler, claim.lock,
                                        gatewayAddress(arguments, std::move(apiKey), ownGateway), opening);
    context->warmup = arguments.warmup;
    int status = 0;
    {
        auto openInWindow = [context](const Uuid& id) {
            auto* window = new IssueWindow(context, id);
            window->show();
        };
        DeskWindow desk(context, openInWindow);

        door.onLearn = [](const std::string& topic) { Router::shared().learn.set(topic); };
        door.onOpen = [&desk](const std::string& open) { desk.deskView()->showNamed(open); };
        door.onTake = [&desk, library = context->library](const std::string& handOver) {
            const auto taken = FolderHandOver::take(*library, handOver);
            if (!taken || !taken->show) return;
            // Shown already, the notebook there has taken the copy itself (Library::replaced).
            const auto& shown = desk.deskView()->model();
            if (shown && shown->nb->id == taken->id) return;
            desk.deskView()->show(taken->id);
        };
        const bool logHandOffs = arguments.logHandOffs;
        QObject::connect(&door, &LearnShortcut::reached, &desk, [&desk, logHandOffs](const LearnLine::Request& later) {
            const ComeForward::Used used = ComeForward::bring(desk, later);
            if (logHandOffs) std::cerr << ComeForward::describe(used) << std::endl;
        });

        // Notebook files another program adds, replaces or removes are taken in as they come.
        NotebooksWatch notebooksWatch(context->library);
        // While a save fails, a change of the notebooks' folder tries it again at once, and a
        // second ending signal, ending the app at once, names it.
        UnsavedWatch unsavedWatch(context->library);
        const Subscription lastWords = context->library->unsaved.observe([library = context->library.get()] {
            QuitSignals::setLastWords(UnsavedAtQuit::report(*library, library->unsaved.get()));
        });

        // Another instance may have taken the folder (both started on a read-only disk).
        FolderHandOver handOver(context->library, dataFolder, scheduler,
                                handOverWindows(desk, openInWindow, context->library));
        // What another instance handed over and this one had not written when it last ended.
        if (context->library->owner()) FolderHandOver::takeLeft(*context->library, doorPath.toStdString());

        // Quitting, by any road, commits every note and closes every notebook, then writes
        // the saves still waiting.
        auto shutAll = [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<AppWindow*>(widget)) window->shut();
        };
        // A change of a shown notebook's file that came just before is taken in first, not
        // only kept beside the file by the closing save.
        QObject::connect(&app, &QApplication::aboutToQuit, [library = context->library, shutAll] {
            library->rescan();
            shutAll();
        });

        if (request.kind == LearnLine::Request::Kind::learn) Router::shared().learn.set(request.text);
        if (auto file = DebugHooks::value("-screenshot")) new LessonShot(&desk, QString::fromStdString(*file));
        if (arguments.quitAfterShelf) ShelfDrawn::quitAfter(desk.deskView()->newsstand());
        std::unique_ptr<FrameLog> frameLog;
        if (arguments.logFrames) frameLog = std::make_unique<FrameLog>();
        // Asked to end while it loaded: nothing is shown, and what loading wrote is settled.
        if (!QuitSignals::asked()) {
            desk.show();
            status = QApplication::exec();
        }
        shutAll();
        // A notebook that still cannot be written is named before the app ends.
        if (!UnsavedAtQuit::settle(*context->library, std::cerr) && status == 0) status = 1;
        // Every save was tried: a further signal ends the process at once, naming what failed.
        QuitSignals::saving(false);
    }
    // Our gateway ends with us; a request still waiting for it to start gives up at once.
    if (ownGateway) ownGateway->stop();
    // The press and the store live on in process-wide objects: let no worker outlive main().
    scheduler->finish();
    return status;
}
