// The notebook file read and written exactly as it always was, checked against digests the
// reader and writer recorded (tests/fixtures/notebook/digests.txt):
//   - what every fixture and every input of the fuzz corpus reads to: every field of the
//     notebook to the bit (a -0 stays -0, a float stays that float) and the list of repairs;
//   - the bytes written for each of those notebooks, and for large generated notebooks of
//     pen strokes, typed notes and mixed pages, and one of awkward numbers and strings.
// A faster reader or writer must keep every line. The digests change only with a meant change
// of the file's reading or writing; regenerate them then with
//     NOLBY_GOLDEN_UPDATE=1 build/bin/notebook_tests --gtest_filter='NotebookFileDigest.*'
// and say in the commit why they changed.
#include "../../bench/LargeNotebook.h"
#include "notebook/NotebookFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

using namespace nolby;
namespace fs = std::filesystem;

namespace {

// FNV-1a over a plain serialisation of every field, numbers by their bits.
struct Digest {
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes(std::string_view(reinterpret_cast<const char*>(&v) + i, 1));
    }
    void str(std::string_view s) {
        u64(s.size());
        bytes(s);
    }
    void num(double v) { u64(std::bit_cast<uint64_t>(v)); }
    void num(float v) { u64(std::bit_cast<uint32_t>(v)); }
    void num(int64_t v) { u64(uint64_t(v)); }
    void num(uint64_t v) { u64(v); }
    void num(bool v) { u64(v ? 1 : 2); }
    void num(Date d) { num(referenceSeconds(d)); }
    void num(const Uuid& id) { str(id.string()); }
    void num(const std::string& s) { str(s); }
    void num(const Rect& r) {
        num(r.x), num(r.y), num(r.w), num(r.h);
    }
    template <class T>
    void num(const std::optional<T>& v) {
        u64(v ? 1 : 0);
        if (v) num(*v);
    }
    template <class T>
    void num(const std::vector<T>& v) {
        u64(v.size());
        for (const T& e : v) num(e);
    }
    void num(const TextItem& t) {
        num(t.id), num(t.x), num(t.y), num(t.width), num(t.text), num(t.color), num(t.size), num(t.created);
        num(t.turn), num(t.spoken), num(t.anchor), num(t.about);
    }
    void num(const StrokeItem& s) {
        num(s.id), num(s.pts), num(s.color), num(s.width), num(s.tool), num(s.created), num(s.turn);
    }
    void num(const BlockItem& b) {
        num(b.id), num(b.json), num(b.dx), num(b.y), num(b.h), num(b.seed), num(b.turn), num(b.created);
        num(b.image), num(b.box);
    }
    void num(const PageItem& item) {
        u64(item.value.index());
        std::visit([&](const auto& v) { num(v); }, item.value);
    }
    void num(const Page& p) { num(p.id), num(p.items), num(p.carry); }
    void num(const Turn& t) { num(t.at), num(t.read), num(t.kind), num(t.reply), num(t.page); }
    void num(const Notebook& n) {
        num(n.id), num(n.title), num(n.color), num(n.created), num(n.updated), num(n.pageW), num(n.pageH);
        num(n.pages), num(n.plan), num(n.step), num(n.mode), num(n.learner), num(n.pace), num(n.turns);
        num(n.lastPage), num(n.issue), num(n.next), num(n.verdict), num(n.misses), num(n.review), num(n.parent);
        num(n.from), num(n.passage);
    }
    std::string hex() const {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// What the reader drew itself is counted as drawn, whatever it is: ids it gave (to an item
// without one, or to the later of two alike) are random, and dates it gave (to a value without
// one) are the time of the reading.
void settleDrawn(Notebook& n, const std::string& input, Date from, Date to) {
    const std::string text = upper(input);
    auto id = [&](Uuid& id) {
        if (text.find(id.string()) == std::string::npos) id = Uuid{};
    };
    auto date = [&](Date& d) {
        if (d >= from && d <= to) d = Date{};
    };
    date(n.created), date(n.updated);
    for (Turn& t : n.turns) date(t.at);
    for (Page& p : n.pages) {
        id(p.id);
        for (PageItem& item : p.items)
            std::visit([&](auto& v) { id(v.id), date(v.created); }, item.value);
    }
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "read <digest>" and "wrote <digest> <bytes>" of one input's bytes.
std::string readAndWritten(const std::string& input) {
    const Date from = ReferenceClock::now();
    NotebookFile::Decoded d = NotebookFile::decode(input);
    const Date to = ReferenceClock::now();
    Digest read;
    read.u64(d.notebook ? 1 : 0);
    if (d.notebook) settleDrawn(*d.notebook, input, from, to), read.num(*d.notebook);
    read.num(d.issues);
    std::string line = "read " + read.hex();
    if (d.notebook) {
        const std::string bytes = NotebookFile::encode(*d.notebook);
        Digest wrote;
        wrote.bytes(bytes);
        line += " wrote " + wrote.hex() + " " + std::to_string(bytes.size());
    }
    return line;
}

std::string written(const Notebook& n) {
    const std::string bytes = NotebookFile::encode(n);
    Digest wrote;
    wrote.bytes(bytes);
    return "wrote " + wrote.hex() + " " + std::to_string(bytes.size());
}

// Numbers and strings at the edges of what the writer spells: -0, the smallest and largest
// floats and doubles, integral doubles past 2^53, non-finite values it must not write, and
// strings with escapes, slashes, controls and broken UTF-8.
Notebook awkward() {
    bench::Draws d{7};
    Notebook n;
    n.id = d.id();
    n.created = dateFromReference(-0.0);
    n.updated = dateFromReference(1e300);
    n.pageW = std::numeric_limits<double>::infinity();
    n.pageH = 1e21;
    n.title = std::string("a/b \"c\" \\ \x01\x1f\x7f \xC3\xA9 \xF0\x9F\x98\x80 \xFF\xC0\xAF \xED\xA0\x80 end");
    n.plan = "</script>";
    n.review = std::vector<std::string>{"", "\n\t\r\b\f"};
    n.misses = std::numeric_limits<int64_t>::min();
    n.issue = std::numeric_limits<int64_t>::max();
    n.pages.clear();
    Page p;
    p.id = d.id();
    p.carry = false;
    const float fl = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    StrokeItem s{{-0.0f, tiny, fl, -fl, 1e-7f, 16777217.0f, 0.1f, 1.0f / 3, 100, nan, 1, 2, 3, inf, 5, 6, 7},
                 "ink", -0.0, "pen"};
    s.id = d.id();
    s.created = dateFromReference(0x1p53 + 2);
    p.items.emplace_back(s);
    TextItem t;
    t.id = d.id();
    t.x = std::numeric_limits<double>::denorm_min();
    t.y = -std::numeric_limits<double>::max();
    t.width = std::numeric_limits<double>::quiet_NaN();
    t.size = 1e-320;
    t.text = "x\\/y";
    t.anchor = Rect{0.1, 0.2, 0.30000000000000004, 1e16};
    t.created = dateFromReference(std::numeric_limits<double>::denorm_min());
    p.items.emplace_back(t);
    BlockItem b;
    b.id = d.id();
    b.json = R"({"t":"p","text":"\u00e9\/"})";
    b.seed = std::numeric_limits<uint64_t>::max();
    b.h = std::numeric_limits<double>::infinity();
    b.box = Rect{1, 2, std::numeric_limits<double>::infinity(), 4};
    b.dx = 123456789012345678.0;
    b.created = dateFromReference(-1e-300);
    p.items.emplace_back(b);
    n.pages.push_back(p);
    return n;
}

// Every case: its name and its line.
std::map<std::string, std::string> cases() {
    std::map<std::string, std::string> out;
    const fs::path root(NOLBY_SOURCE_DIR);
    for (const fs::path& folder : {root / "tests/fixtures/model", root / "fuzz/corpus/notebook"}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            out[fs::relative(file, root).string()] = readAndWritten(readFile(file));
    }
    for (bench::LargeShape shape : {bench::LargeShape::strokes, bench::LargeShape::notes, bench::LargeShape::mixed}) {
        const Notebook n = bench::largeNotebook(shape, size_t(6) << 20);
        out[std::string("generated ") + bench::shapeName(shape)] = written(n) + " " + readAndWritten(NotebookFile::encode(n));
    }
    out["generated awkward"] = written(awkward()) + " " + readAndWritten(NotebookFile::encode(awkward()));
    return out;
}

fs::path digestsFile() { return fs::path(NOLBY_SOURCE_DIR) / "tests/fixtures/notebook/digests.txt"; }

bool updating() {
    const char* v = std::getenv("NOLBY_GOLDEN_UPDATE");
    return v && std::string(v) == "1";
}

}  // namespace

TEST(NotebookFileDigest, ReadingAndWritingKeepEveryRecordedDigest) {
    const std::map<std::string, std::string> actual = cases();
    if (updating()) {
        fs::create_directories(digestsFile().parent_path());
        std::ofstream out(digestsFile(), std::ios::binary);
        for (const auto& [name, line] : actual) out << name << '\t' << line << '\n';
        GTEST_SKIP() << "wrote " << digestsFile().string();
    }
    std::map<std::string, std::string> expected;
    std::istringstream in(readFile(digestsFile()));
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
    }
    ASSERT_FALSE(expected.empty()) << "no digests in " << digestsFile().string();
    for (const auto& [name, line] : expected) {
        auto found = actual.find(name);
        if (found == actual.end()) {
            ADD_FAILURE() << name << ": recorded, but no longer a case";
            continue;
        }
        EXPECT_EQ(found->second, line) << name;
    }
    for (const auto& [name, line] : actual)
        EXPECT_TRUE(expected.count(name)) << name << ": a case without a recorded digest";
}
