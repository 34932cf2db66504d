// Looking a word up in the dictionary on the machine. Cold: the first look-up of a fresh
// process (this program started again for each iteration, mapping the database and
// finding the word), timed inside that process from making the Dictionary to having the
// entry; "from_disk" first drops the database's pages from the page cache, so every page
// the look-up touches is read from the disk. Warm: look-ups in one process. The goal is
// under 20 ms for every word, cold included, on two cores.
#include "platform/dictionary/Dictionary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace nolby;

namespace {

constexpr const char* kColdWord = "NOLBY_BENCH_COLD_WORD";

// A long entry (57 senses), an irregular form, three headwords, an inflected collocation,
// and a word the dictionary does not hold.
const char* const kWords[] = {"run", "mice", "better", "ice creams", "xylophonically"};

// In the fresh process: one look-up, its time in nanoseconds on standard output, and out
// before the benchmark library starts.
[[maybe_unused]] const bool coldChild = [] {
    const char* word = std::getenv(kColdWord);
    if (!word) return false;
    const auto start = std::chrono::steady_clock::now();
    const Dictionary dictionary(Dictionary::standardFolder());
    const Dictionary::Found found = dictionary.lookUp(word);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%lld %zu\n", static_cast<long long>(ns.count()), found.entries.size());
    std::fflush(stdout);
    std::_Exit(0);
}();

// The database's pages out of the page cache (they are read again from the disk).
void evictDatabase() {
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(Dictionary::standardFolder(), ec)) {
        const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Runs this program again to look `word` up once; its time in seconds, negative on failure.
double coldLookUp(const std::string& word) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::setenv(kColdWord, word.c_str(), 1);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    ::unsetenv(kColdWord);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[128];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atof(text.c_str()) / 1e9;
}

void ColdLookUp(benchmark::State& state, bool fromDisk) {
    const std::string word = kWords[state.range(0)];
    state.SetLabel(word);
    double most = 0;
    for (auto _ : state) {
        if (fromDisk) evictDatabase();
        const double seconds = coldLookUp(word);
        if (seconds < 0) {
            state.SkipWithError("the look-up process failed (is the dictionary installed? scripts/setup)");
            break;
        }
        most = std::max(most, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["slowest_ms"] = most * 1e3;
}

void WarmLookUp(benchmark::State& state) {
    const std::string word = kWords[state.range(0)];
    state.SetLabel(word);
    const Dictionary dictionary(Dictionary::standardFolder());
    if (dictionary.lookUp(word).kind == Dictionary::Found::Kind::noDictionary) {
        state.SkipWithError("the dictionary is not installed (scripts/setup)");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(dictionary.lookUp(word));
}

}  // namespace

BENCHMARK_CAPTURE(ColdLookUp, in_memory, false)->DenseRange(0, 4)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdLookUp, from_disk, true)->DenseRange(0, 4)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WarmLookUp)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
