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
// The handler runs on whichever thread the kernel picks (the main one, an idle worker of the
// thread pool, a library's own thread), and two signals that come together run it on two
// threads at once. Each takes its turn from this count in one step, so exactly one is the
// first and two are always counted two; lock-free, so a handler may touch it.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Notes may be due or being written: a further signal leaves them to the quit under way.
std::atomic<bool> holding{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The last words a second signal writes; every text once published stays alive for the
// life of the process, static destruction after main() included (a signal may come while
// it runs), so the handler never reads one being freed (they are few: one a change of what
// is unsaved).
std::atomic<const std::string*> lastWords{nullptr};
static_assert(std::atomic<const std::string*>::is_always_lock_free);

std::vector<std::unique_ptr<const std::string>>& published() {
    static auto* texts = new std::vector<std::unique_ptr<const std::string>>();  // never destroyed
    return *texts;
}

void onSignal(int) {
    const int saved = errno;
    if (caught.fetch_add(1) == 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(pipeEnds[0], &byte, 1);
    } else if (!holding.load()) {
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
    // Otherwise the quit the first began writes what is due, then ends.
    errno = saved;
}

}  // namespace

void catchEarly() {
    if (pipeEnds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A thread running the handler holds the others back, so it never runs it twice at once;
    // other threads may (the count above keeps them apart).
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

bool asked() { return caught.load() > 0; }

bool insisted() { return caught.load() > 1; }

void saving(bool on) { holding.store(on); }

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
