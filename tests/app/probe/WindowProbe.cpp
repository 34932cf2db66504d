// The desk and issue windows opened on whatever screens the platform offers (the windows'
// tests give the offscreen platform a screen file), run step by step, so a test sees where
// each window opens, how small it may get and what a later start makes of it. The first
// argument is the folder for the data and the settings (kept across runs); each further
// one is a step:
//   desk | issue     opens a window of that kind; it becomes the current window
//   set X Y W H      the current window is moved and resized there
//   close            the current window is closed
//   quit             the app quits with its windows open
// After each window step it prints the current window: "KIND X Y WIDTH HEIGHT MINW MINH".

#include "app/AppContext.h"
#include "app/DeskWindow.h"
#include "app/IssueWindow.h"
#include "ink/Faces.h"
#include "ink/Mag.h"
#include "tutor/Attestor.h"
#include "tutor/Painter.h"
#include "tutor/TokenStore.h"
#include "ui/QtScheduler.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace nolby;

namespace {

void settle() {
    for (int k = 0; k < 5; ++k) QApplication::processEvents();
}

void print(const std::string& kind, const QWidget* window) {
    std::cout << kind << ' ' << window->x() << ' ' << window->y() << ' ' << window->width() << ' ' << window->height()
              << ' ' << window->minimumWidth() << ' ' << window->minimumHeight() << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "window_probe FOLDER STEP...\n";
        return 2;
    }
    Faces::registerFrom();
    Mag::registerFrom();
    const std::filesystem::path folder = argv[1];
    auto scheduler = std::make_shared<QtScheduler>();
    auto context = std::make_shared<AppContext>();
    context->scheduler = scheduler;
    // Nothing here asks the tutor or the press for anything: no gateway listens there.
    context->gateway = Gateway::make(scheduler, "http://127.0.0.1:9/", std::make_shared<TokenStore>(folder),
                                     Attestor::unsupported());
    context->press = Press::make(folder, scheduler, Painter::forPress(context->gateway));
    context->library = Library::make(folder, scheduler, context->press, nullptr);
    context->defaults = std::make_shared<Defaults>(folder / "defaults.json");

    std::unique_ptr<DeskWindow> desk;
    std::vector<QPointer<QWidget>> issues;  // closed ones delete themselves
    QPointer<QWidget> current;
    std::string kind;
    int status = 0;
    for (int k = 2; k < argc; ++k) {
        const std::string step = argv[k];
        if (step == "desk") {
            desk = std::make_unique<DeskWindow>(context, [](const Uuid&) {});
            current = desk.get();
        } else if (step == "issue") {
            current = new IssueWindow(context, Uuid::random());
            issues.emplace_back(current);
        } else if (step == "set" && k + 4 < argc && current) {
            current->setGeometry(std::stoi(argv[k + 1]), std::stoi(argv[k + 2]), std::stoi(argv[k + 3]),
                                 std::stoi(argv[k + 4]));
            k += 4;
        } else if (step == "close" && current) {
            current->close();
            settle();
            continue;
        } else if (step == "quit") {
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
            status = QApplication::exec();
            break;
        } else {
            std::cerr << "window_probe: cannot " << step << "\n";
            return 2;
        }
        if (step == "desk" || step == "issue") {
            kind = step;
            current->show();
            current->activateWindow();
        }
        settle();
        print(kind, current);
    }
    for (const QPointer<QWidget>& window : issues) delete window.data();
    desk.reset();
    context->library->flush();
    scheduler->finish();
    return status;
}
