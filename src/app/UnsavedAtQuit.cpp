#include "app/UnsavedAtQuit.h"

#include "app/Display.h"
#include "app/QuitSignals.h"
#include "ui/library/Newsstand.h"

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <ostream>
#include <string_view>

namespace nolby::UnsavedAtQuit {

namespace {

std::string titleOf(const Library& library, const Uuid& id) {
    auto n = library.head(id);
    return n ? Newsstand::displayTitle(*n) : "Untitled";
}

// Asks whether to try again; true for Try Again.
bool askAgain(const Library& library, const std::map<Uuid, std::string>& unsaved) {
    QMessageBox box(QMessageBox::Warning, "Nolby", "");
    const auto& [id, reason] = *unsaved.begin();
    box.setText(QString::fromStdString(
        unsaved.size() == 1 ? "Couldn't save \u201C" + titleOf(library, id) + "\u201D: " + reason + "."
                            : "Couldn't save " + std::to_string(unsaved.size()) + " notebooks: " + reason + "."));
    box.setInformativeText("If you quit now, the changes made since they were last saved are lost. "
                           "Make room or fix the folder, then try again.");
    QPushButton* again = box.addButton("Try Again", QMessageBox::AcceptRole);
    box.addButton("Quit Anyway", QMessageBox::DestructiveRole);
    box.setDefaultButton(again);
    box.exec();
    return box.clickedButton() == again;
}

// The line for a notebook that could not be saved: its title, why, then `next`.
std::string unsavedLine(const Library& library, const Uuid& id, const std::string& reason, std::string_view next) {
    return "nolby: couldn't save \u201C" + titleOf(library, id) + "\u201D: " + reason + "; " + std::string(next) + "\n";
}

std::string unsavedLines(const Library& library, const std::map<Uuid, std::string>& unsaved, std::string_view next) {
    std::string out;
    for (const auto& [id, reason] : unsaved) out += unsavedLine(library, id, reason, next);
    return out;
}

// Nobody is asked: what could not be written to its file is kept in a file of its own where
// the data folder takes one (Library::keepUnwritten), and said where; only the rest is lost.
// True when nothing is.
bool keepUnsaved(Library& library, const std::map<Uuid, std::string>& unsaved, std::ostream& err) {
    const std::map<Uuid, std::filesystem::path> kept = library.keepUnwritten();
    std::map<Uuid, std::string> lost;
    std::string said;
    for (const auto& [id, reason] : unsaved) {
        const auto at = kept.find(id);
        if (at == kept.end())
            lost.emplace(id, reason);
        else
            said += unsavedLine(library, id, reason,
                                "its writing is kept in " + at->second.string() +
                                    ", taken in as a notebook of its own at the next start");
    }
    QuitSignals::setLastWords(report(library, lost));
    err << said << report(library, lost) << std::flush;
    return lost.empty();
}

}  // namespace

std::string report(const Library& library, const std::map<Uuid, std::string>& unsaved) {
    return unsavedLines(library, unsaved, "its changes since it was last saved are lost");
}

bool settle(Library& library, std::ostream& err) {
    // The folder is this store's again, the other instance gone: what it kept is taken in
    // after the folder is read again, never written over what the other wrote.
    if (library.folder.get() == Library::Folder::returned) library.reload();
    for (;;) {
        QuitSignals::setLastWords(report(library, library.notOnDisk()));
        const std::map<Uuid, std::string> unsaved = library.flush();
        QuitSignals::setLastWords(report(library, unsaved));
        if (unsaved.empty()) return true;
        // Only a quit the learner asked for waits on the learner: one the session asked for (a
        // signal: a logout, a shutdown) must end before the session's kill timer does.
        if (Display::available() && !QuitSignals::asked()) {
            err << unsavedLines(library, unsaved, "asking whether to try again") << std::flush;
            // While the learner is asked, nothing is being written: a signal ends the app.
            QuitSignals::saving(false);
            const bool again = askAgain(library, unsaved);
            QuitSignals::saving(true);
            if (again) continue;
            err << report(library, unsaved) << std::flush;
            return false;
        }
        return keepUnsaved(library, unsaved, err);
    }
}

}  // namespace nolby::UnsavedAtQuit
