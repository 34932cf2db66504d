#pragma once
// A notebook's sheet in the real scroll view, shown and laid out, on the manual clock, with
// wheel events sent to it as the window system sends them.

#include "../../model/ModelTestSupport.h"

#include "sheet/SheetState.h"
#include "ui/sheet/SheetScrollView.h"

#include <QCoreApplication>
#include <QSize>
#include <QWheelEvent>

#include <memory>
#include <vector>

namespace nolby::test {

struct ShownSheet {
    ModelRig rig;
    std::shared_ptr<SheetState> state = std::make_shared<SheetState>();
    std::unique_ptr<SheetScrollView> view;

    // Pages with ink from 100 to 700 each.
    explicit ShownSheet(int pages, QSize size = {900, 600}) {
        std::vector<std::vector<PageItem>> list;
        std::vector<BlockItem> blocks;
        for (int p = 0; p < pages; ++p) {
            blocks.push_back(paragraph(100));
            list.push_back({blocks.back()});
        }
        NotebookModel& m = rig.open(notebookOf(list));
        for (const BlockItem& b : blocks) primeInk(m, b, 100, 700);
        show(size, nullptr);
    }
    // A notebook as it is (its ink laid out when the sheet needs it) under a head.
    ShownSheet(const Notebook& n, std::shared_ptr<SheetHeadSource> head, QSize size = {900, 600}) {
        rig.open(n);
        show(size, std::move(head));
    }
    // Qt's events and the sheet's posted work, until both are quiet (a relayout may show
    // the scroll bar, which narrows the viewport, which asks for a relayout).
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            rig.scheduler().runPosted();
        }
    }
    // Sends a wheel event to the viewport as the window system would.
    void wheel(QPoint pixels, QPoint angle, Qt::ScrollPhase phase, bool inverted = false) {
        const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
        QWheelEvent e(at, view->viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase,
                      inverted);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }

private:
    void show(QSize size, std::shared_ptr<SheetHeadSource> head) {
        view = std::make_unique<SheetScrollView>(rig.model, state, rig.store.scheduler);
        if (head) view->sheet().setHead(std::move(head));
        view->resize(size);
        view->show();
        settle();
    }
};

}  // namespace nolby::test
