// A tutor turn whose only new writing is the learner's pen strokes, drawn with the model's
// pen: against the offline demo tutor of a nolby-gateway process, and relayed by the gateway
// to a stand-in for the model's API. The tutor is told of the strokes and shown them in the
// page's picture and the new-ink picture; it answers below them (just under them, pushing
// the rest down, when they sit between the tutor's blocks); the turn's end stamps them.
#include "LiveTutorRig.h"

#include "../gateway/GatewayProcess.h"
#include "platform/Pict.h"
#include "tutor/Base64.h"

#include <cmath>

namespace nolby::test {
namespace {

using nolby::testing::GatewayProcess;
using nolby::testing::StandInModel;
using nolby::testing::relayingTo;

// A tutor's paragraph, already read by an earlier turn.
BlockItem written(double y, const std::string& text) {
    BlockItem b;
    b.json = R"({"t":"p","text":")" + text + R"("})";
    b.y = y;
    b.seed = 5;
    b.turn = 0;
    return b;
}

// A notebook one turn in, a paragraph of the tutor's on top and, when asked, another lower.
Notebook oneTurnIn(std::optional<double> lower = std::nullopt) {
    Notebook n = notebookOf({{written(104, "Sketch a right triangle and mark its right angle.")}});
    if (lower) n.pages[0].items.emplace_back(written(*lower, "Then we name its sides."));
    n.turns.push_back(Turn{});
    return n;
}

// A triangle drawn by hand in three strokes with the model's pen, its top at `top`; the
// union of their ink.
Rect drawTriangle(NotebookModel& m, double top) {
    auto line = [&](Point a, Point b) {
        m.penDown(0, {a, 0.5}, NotebookModel::Tool::pen);
        std::vector<NotebookModel::Live::Sample> s;
        for (int i = 1; i <= 20; ++i) s.push_back({{a.x + (b.x - a.x) * i / 20, a.y + (b.y - a.y) * i / 20}, 0.5});
        m.penMoved(s);
        m.penUp();
    };
    line({80, top}, {80, top + 70});
    line({80, top + 70}, {200, top + 70});
    line({200, top + 70}, {80, top});
    Rect ink = Rect::null();
    for (const PageItem& item : m.nb->pages[0].items)
        if (item.stroke()) ink = ink.united(m.bounds(item));
    return ink;
}

std::vector<const StrokeItem*> strokes(const NotebookModel& m) {
    std::vector<const StrokeItem*> out;
    for (const PageItem& item : m.nb->pages[0].items)
        if (const StrokeItem* s = item.stroke()) out.push_back(s);
    return out;
}

TEST(StrokeTurn, TheDemoTutorAnswersAPageWrittenOnOnlyByHandBelowTheStrokes) {
    GatewayProcess gateway({"--port", "0"});
    ASSERT_FALSE(gateway.base.empty());
    LiveRig rig(nolby::testing::quiet(), gateway.base);
    NotebookModel& m = rig.open(oneTurnIn(), true);
    const Rect ink = drawTriangle(m, 200);
    ASSERT_EQ(strokes(m).size(), 3u);
    EXPECT_EQ(m.way(), NotebookModel::Way::of(NotebookModel::Way::Kind::ask));  // the button asks

    ASSERT_TRUE(rig.turn());
    EXPECT_FALSE(m.tutor->error);
    // The turn's end stamps the strokes it read.
    for (const StrokeItem* s : strokes(m)) EXPECT_EQ(s->turn, 1);
    EXPECT_FALSE(m.hasNewInk());
    ASSERT_EQ(m.nb->turns.size(), 2u);
    EXPECT_EQ(m.nb->turns[1].read, "a drawing");
    EXPECT_EQ(m.nb->turns[1].kind, "sketch");
    // Ticked where they are, and answered below them.
    const std::vector<BlockItem> marks = rig.blocks(0, "mark");
    ASSERT_EQ(marks.size(), 1u);
    ASSERT_TRUE(marks[0].box);
    EXPECT_TRUE(marks[0].box->intersects(ink));
    bool answered = false;
    size_t placed = 0;
    for (const Page& p : m.nb->pages)
        for (const PageItem& item : p.items) {
            const BlockItem* b = item.block();
            if (!b || b->turn != 1 || NotebookModel::kind(*b) == "mark") continue;
            ++placed;
            if (&p == &m.nb->pages[0]) {
                EXPECT_GE(b->y, ink.maxY()) << b->json;
            }
            answered = answered || b->json.find("the 3 strokes you drew") != std::string::npos;
        }
    EXPECT_TRUE(answered);
    EXPECT_GE(placed, 3u);  // the answer, then the lesson goes on

    // The same turn again answers the same way.
    std::optional<Notebook> disk = rig.onDisk(m.nb->id);
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->pages[0].items.size(), m.nb->pages[0].items.size());
}

TEST(StrokeTurn, ARelayedTurnShowsTheModelTheInkAndTheAnswerGoesJustUnderIt) {
    StandInModel model;
    model.queue(StandInModel::stream(StandInModel::reply(lines({R"({"t":"read","text":"a right triangle","kind":"sketch"})",
                                                                R"({"t":"p","text":"Yes: a right triangle."})"}))));
    LiveRig rig(relayingTo(model));
    // Strokes between two of the tutor's paragraphs: the answer goes just under them.
    NotebookModel& m = rig.open(oneTurnIn(420), true);
    const Rect ink = drawTriangle(m, 200);
    const BlockItem lower = rig.blocks(0, "p")[1];
    const double lowerWas = lower.y;
    ASSERT_GT(lowerWas, ink.maxY());

    // While it reads, the sweep runs under each stroke's ink.
    m.ask();
    ASSERT_TRUE(rig.loop->runUntil([&] { return m.tutor->thinking; }, 30));
    ASSERT_TRUE(m.tutor->reading);
    std::vector<Rect> swept;
    for (const PageItem& item : m.nb->pages[0].items)
        if (item.stroke()) swept.push_back(m.bounds(item));
    EXPECT_EQ(m.tutor->reading->lines, swept);
    ASSERT_TRUE(rig.loop->runUntil([&] { return !rig.session().task(); }, 30));
    EXPECT_FALSE(m.tutor->error);
    for (const StrokeItem* s : strokes(m)) EXPECT_EQ(s->turn, 1);
    std::vector<BlockItem> paragraphs = rig.blocks(0, "p");
    ASSERT_EQ(paragraphs.size(), 3u);
    const BlockItem answer = paragraphs[2];
    EXPECT_NE(answer.json.find("Yes: a right triangle."), std::string::npos);
    EXPECT_EQ(answer.y, ink.maxY() + 14);  // in insert mode, right under the strokes
    EXPECT_GT(paragraphs[1].y, lowerWas);  // the rest pushed down to make room
    EXPECT_GE(paragraphs[1].y, answer.y + 12);

    // What the model was sent: the strokes named, the page's picture with the ink on it, and
    // a picture of the new ink.
    ASSERT_FALSE(model.bodies.empty());
    const nlohmann::json& content = model.bodies.back()["messages"][0]["content"];
    ASSERT_EQ(content.size(), 5u);
    const std::string context = content[0]["text"];
    EXPECT_NE(context.find("u1 a pen stroke"), std::string::npos);
    EXPECT_NE(context.find("u3 a pen stroke"), std::string::npos);
    EXPECT_EQ(content[1]["text"], "page:");
    EXPECT_EQ(content[3]["text"], "new:");
    const std::optional<std::string> png = Base64::decode(content[2]["source"]["data"].get<std::string>());
    ASSERT_TRUE(png);
    const std::shared_ptr<const Image> page =
        Pict::image(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png->data()), png->size()));
    ASSERT_TRUE(page);
    // The picture is the page at 1.6 pixels a point: the triangle's left side is inked, the
    // middle of the triangle is paper.
    auto darkness = [&](Point p) {
        cairo_surface_flush(page->surface());
        const int x = int(p.x * 1.6), y = int(p.y * 1.6);
        const uint8_t* px = cairo_image_surface_get_data(page->surface()) + y * cairo_image_surface_get_stride(page->surface()) + x * 4;
        return 255 - std::min({px[0], px[1], px[2]});
    };
    EXPECT_GT(darkness({80, 235}), 100);
    EXPECT_LT(darkness({110, 250}), 20);
    EXPECT_TRUE(Base64::decode(content[4]["source"]["data"].get<std::string>()));
}

}  // namespace
}  // namespace nolby::test
