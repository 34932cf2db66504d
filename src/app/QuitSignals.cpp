#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace nolby::QuitSignals {

namespace {

int pipeEnds[2] = {-1, -1};
volatile sig_atomic_t caught = 0;
// Notes may be due or being written: a further signal leaves them to the quit under way.
volatile sig_atomic_t holding = 0;
// The last words a second signal writes; every text once published stays alive, so the
// handler never reads one being freed (they are few: one a change of what is unsaved).
std::atomic<const std::string*> lastWords{nullptr};
static_assert(std::atomic<const std::string*>::is_always_lock_free);

std::vector<std::unique_ptr<const std::string>>& published() {
    static std::vector<std::unique_ptr<const std::string>> texts;
    return texts;
}

void onSignal(int) {
    const int saved = errno;
    if (caught > 0 && holding) {
        caught = caught + 1;  // the quit the first began writes what is due, then ends
        errno = saved;
        return;
    }
    if (caught > 0) {
        // Only what is safe in a handler: write(2) the prepared text, then _exit(2).
        const std::string* words = lastWords.load();
        size_t done = 0;
        while (words && done < words->size()) {
            const ssize_t n = ::write(STDERR_FILENO, words->data() + done, words->size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(words && !words->empty() ? 1 : 0);
    }
    caught = caught + 1;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

}  // namespace

void catchEarly() {
    if (pipeEnds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Each handler runs with the others held back, so two that come together count as two.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    // A closed terminal hangs up on the app it started: that quits like any other ending,
    // unless the app was started not to hear it (nohup): what was ignored stays ignored.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        struct sigaction was {};
        if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

bool asked() { return caught > 0; }

bool insisted() { return caught > 1; }

void saving(bool on) { holding = on ? 1 : 0; }

void install(QObject* owner, std::function<void()> quit) {
    catchEarly();
    if (pipeEnds[1] < 0) return;
    auto* notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, quit = std::move(quit)] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(pipeEnds[1], &byte, 1);
        notifier->setEnabled(false);  // one quit is enough; the next signal ends the process
        quit();
    });
}

void setLastWords(const std::string& text) {
    const std::string* now = lastWords.load();
    if (now && *now == text) return;
    published().push_back(std::make_unique<const std::string>(text));
    lastWords.store(published().back().get());
}

}  // namespace nolby::QuitSignals
