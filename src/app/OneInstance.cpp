#include "app/OneInstance.h"

#include "app/Display.h"
#include "app/LearnShortcut.h"

#include <QMessageBox>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

namespace nolby::OneInstance {

namespace {

using Clock = std::chrono::steady_clock;

// One start's claim: what it has seen and said so far.
class Claimant {
public:
    Claimant(const std::function<void(std::string_view)>& say, const Patience& patience)
        : say_(say), patience_(patience), start_(Clock::now()) {}

    int elapsedMs() const {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
    }
    // Says once that it waits, when it has waited long enough to be noticed.
    void waiting() {
        if (saidWaiting_ || elapsedMs() < patience_.sayMs) return;
        tell(kWaiting);
        saidWaiting_ = true;
    }
    // This start becomes the instance, saying why when it had found another: the one it
    // waited for or reached has ended, or only the door of one that ended was left.
    Claim owner(std::shared_ptr<FolderLock> lock, bool doorLeft) {
        if (saidWaiting_ || reached_) tell(kEnded);
        else if (doorLeft) tell(kNoneAnswers);
        return {Claim::Outcome::owner, std::move(lock)};
    }
    void reached() { reached_ = true; }

private:
    void tell(std::string_view line) {
        if (say_) say_(line);
    }

    const std::function<void(std::string_view)>& say_;
    const Patience& patience_;
    const Clock::time_point start_;
    bool saidWaiting_ = false;
    bool reached_ = false;  // an instance closed its door on the line, or its lock was found held
};

}  // namespace

Claim claim(const LearnLine::Request& request, const std::filesystem::path& dataFolder, const QString& socketPath,
            const std::function<void(std::string_view)>& say, const Patience& patience) {
    Claimant claimant(say, patience);
    LearnShortcut::Patience handing;
    // Reaching a listening door is immediate; only a crowded one makes a start wait, and then
    // not so long that it says nothing for a second.
    handing.connectMs = 400;
    handing.meanwhile = [&] { claimant.waiting(); };
    bool ending = false;
    for (;;) {
        // An instance that does not answer in time does nothing with the request (it acts only
        // on one confirmed after its answer), so a refusal here is true there too. One that
        // ends closes the connection (the system does, however it ends), and is seen below.
        handing.answerMs = std::max(patience.answerMs - claimant.elapsedMs(), 0);
        const LearnShortcut::HandOff handOff = LearnShortcut::handOff(request, socketPath, handing);
        if (handOff == LearnShortcut::HandOff::taken) return {Claim::Outcome::handedOff, nullptr};
        if (handOff == LearnShortcut::HandOff::silent) {
            // Refused only by an instance that still holds the folder.
            auto lock = FolderLock::take(dataFolder);
            if (lock->state() == FolderLock::State::held) return claimant.owner(std::move(lock), false);
            return {Claim::Outcome::refused, nullptr};
        }
        // Nobody listens, or the instance closed the connection unanswered: it is ending, and
        // its lock goes when it has, so it is waited for as its answer would be.
        if (handOff == LearnShortcut::HandOff::ended) {
            claimant.reached();
            ending = true;
        }
        std::error_code ignored;
        const bool doorLeft = std::filesystem::exists(socketPath.toStdString(), ignored);
        auto lock = FolderLock::take(dataFolder);
        if (lock->owns()) return claimant.owner(std::move(lock), doorLeft);
        // Held, and no door yet: its holder may be between taking the folder and opening it.
        claimant.reached();
        if (claimant.elapsedMs() > (ending ? patience.answerMs : patience.listenMs)) break;
        claimant.waiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {Claim::Outcome::refused, nullptr};
}

std::string refusal(const std::filesystem::path& dataFolder) {
    return "nolby: another Nolby holds the data folder " + dataFolder.string() +
           " and does not answer; nothing was opened";
}

void sayRefused(const std::filesystem::path& dataFolder) {
    std::cerr << refusal(dataFolder) << std::endl;
    if (!Display::available()) return;
    QMessageBox box(QMessageBox::Warning, "Nolby", "Nolby is already running with your notebooks, but it does not answer.");
    box.setInformativeText("Nothing was opened here, so nothing of yours is written twice. Quit the other Nolby, "
                           "or wait for it, and try again.");
    box.exec();
}

}  // namespace nolby::OneInstance
