#pragma once
// A notebook model with a real tutor session, turning against a gateway on loopback: the
// test's own in-process gateway (its scripted replies, fault switches and request log,
// whole bodies kept), or any other at `base` (a nolby-gateway process). The model's writer
// runs on a manual clock, the turn on a real main loop.

#include "../gateway/RelayTestSupport.h"
#include "../model/ModelTestSupport.h"

#include "notebook/NotebookFile.h"
#include "platform/Files.h"
#include "tutor/TutorSession.h"

#include <optional>
#include <string>
#include <vector>

namespace nolby::test {

// The reply lines as one text, each with its line feed.
inline std::string lines(const std::vector<std::string>& l) {
    std::string out;
    for (const std::string& s : l) out += s + "\n";
    return out;
}

// The rig reads whole requests back from the gateway's log (the system text included).
inline service::Options wholeBodies(service::Options o) {
    o.logBody = size_t(1) << 20;
    return o;
}

struct LiveRig {
    nolby::testing::Served served;
    TempFolder data, home;
    std::shared_ptr<LoopScheduler> loop = std::make_shared<LoopScheduler>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<Library> library = Library::make(data.path, loop, nullptr, nullptr);
    std::shared_ptr<Gateway> gateway;
    std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>(home.path / "defaults.json");
    std::shared_ptr<NotebookModel> model;

    explicit LiveRig(service::Options o = nolby::testing::quiet(), std::optional<std::string> base = std::nullopt)
        : served(wholeBodies(std::move(o))) {
        gateway = Gateway::make(loop, base.value_or(served.base()), std::make_shared<TokenStore>(home.path),
                                Attestor::unsupported());
    }
    ~LiveRig() {
        if (model) model->scribe->flush();
        model.reset();
        library->flush();
    }

    NotebookModel& open(Notebook n, bool scroll = true) {
        library->save(n, true);
        TutorSession::Services s;
        s.library = library;
        s.scheduler = loop;
        s.gateway = gateway;
        s.defaults = defaults;
        NotebookModel::Services ms;
        ms.library = library;
        ms.clock = clock;
        ms.scheduler = loop;
        ms.tutor = TutorSession::maker(s);
        model = NotebookModel::make(std::move(n), std::move(ms));
        model->scroll.set(scroll);
        return *model;
    }
    TutorSession& session() { return static_cast<TutorSession&>(*model->session); }
    // Asks, and runs the main loop until the turn is over and its paintings have landed.
    bool turn(double seconds = 30) {
        model->ask();
        return loop->runUntil([&] { return !session().task() && session().paintings() == 0; }, seconds);
    }
    std::vector<BlockItem> blocks(int page, const std::string& kind = "") const {
        std::vector<BlockItem> out;
        for (const PageItem& item : model->nb->pages.at(page).items)
            if (const BlockItem* b = item.block(); b && (kind.empty() || NotebookModel::kind(*b) == kind)) out.push_back(*b);
        return out;
    }
    std::optional<Notebook> onDisk(const Uuid& id) {
        library->flush();
        std::optional<std::string> bytes = Files::read(library->dir / NotebookFile::fileName(id));
        return bytes ? NotebookFile::decode(*bytes).notebook : std::nullopt;
    }
};

}  // namespace nolby::test
