// Looking a word up in the dictionary on the machine. Cold: the first look-up of a fresh
// process (this program started again for each iteration, mapping the database and
// finding the word), timed inside that process from making the Dictionary to having the
// entry; "from_disk" first drops the database's pages from the page cache, so every page
// the look-up touches is read from the disk. Warm: look-ups in one process. The goal is
// under 20 ms for every word, cold included, on two cores. Damaged: look-ups of "run" and
// "ran" in a database damaged to cost a reader the most (see kDamaged).
#include "platform/dictionary/Dictionary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// Databases damaged to cost a reader the most, made once in a temporary folder, each with
// a file or two of the installed database replaced (the others linked): a data line of 22
// million fields, 45 MB, that "run"'s first noun sense points to; an index of one key ("run")
// on 46 MB of lines; an index of 46 MB without a line feed; an exception list of 30 MB of one
// inflection. The goal: every look-up within 50 ms, whatever the files hold.
std::string installedFile(const char* name) {
    std::string out;
    std::FILE* in = std::fopen((Dictionary::standardFolder() / name).c_str(), "rb");
    char buffer[1 << 16];
    for (size_t n; in && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) out.append(buffer, n);
    if (in) std::fclose(in);
    return out;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

// The index's line for "run" as nouns, and where it is.
std::pair<size_t, std::string> runLineOf(const std::string& index) {
    const size_t at = index.find("\nrun n ") + 1;
    return {at, index.substr(at, index.find('\n', at) - at)};
}

struct Damaged {
    const char* name;
    void (*make)(const std::filesystem::path& folder);
};

const Damaged kDamaged[] = {
    {"long_data_line",
     [](const std::filesystem::path& folder) {
         std::string data = installedFile("data.noun"), index = installedFile("index.noun");
         const std::string offset = std::to_string(data.size());
         data += offset + " 04 n 01 run 0";
         while (data.size() < (size_t(60) << 20)) data += " x";
         writeFile(folder / "data.noun", data + "\n");
         // "run n 16 4 @ ~ + ; 16 7 OFFSET...": its first offset, after the pointers and counts.
         const auto [at, line] = runLineOf(index);
         std::vector<size_t> starts = {0};  // where each field starts
         for (size_t space = line.find(' '); space != std::string::npos; space = line.find(' ', space + 1))
             starts.push_back(space + 1);
         const size_t pointers = size_t(std::atoi(line.c_str() + starts[3]));
         index.replace(at + starts[4 + pointers + 2], 8, offset);
         writeFile(folder / "index.noun", index);
     }},
    {"one_key_index",
     [](const std::filesystem::path& folder) {
         const std::string line = runLineOf(installedFile("index.noun")).second + "\n";
         std::string out;
         while (out.size() < (size_t(46) << 20)) out += line;
         writeFile(folder / "index.noun", out);
     }},
    {"index_without_line_feeds",
     [](const std::filesystem::path& folder) { writeFile(folder / "index.noun", std::string(size_t(46) << 20, 'r')); }},
    {"crowded_exceptions",
     [](const std::filesystem::path& folder) {
         std::string out;
         while (out.size() < (size_t(30) << 20)) out += "ran run\n";
         writeFile(folder / "verb.exc", out);
     }},
};

// The damaged databases' folder, removed as the program ends.
struct DamagedRoot {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("nolby-bench-dictionary-" + std::to_string(::getpid()));
    ~DamagedRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::filesystem::path damagedFolder(const Damaged& d) {
    namespace fs = std::filesystem;
    static const DamagedRoot root;
    const fs::path folder = root.path / d.name;
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder);
    d.make(folder);
    for (const auto& file : fs::directory_iterator(Dictionary::standardFolder()))
        if (!fs::exists(folder / file.path().filename())) fs::create_symlink(file.path(), folder / file.path().filename());
    return folder;
}

void DamagedLookUp(benchmark::State& state) {
    const Damaged& d = kDamaged[state.range(0)];
    state.SetLabel(d.name);
    const Dictionary dictionary(damagedFolder(d));
    for (const char* word : {"run", "ran"})
        benchmark::DoNotOptimize(dictionary.lookUp(word));  // mapped, and the pages read once
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionary.lookUp("run"));
        benchmark::DoNotOptimize(dictionary.lookUp("ran"));
    }
}

}  // namespace

BENCHMARK(DamagedLookUp)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdLookUp, in_memory, false)->DenseRange(0, 4)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdLookUp, from_disk, true)->DenseRange(0, 4)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WarmLookUp)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
