#pragma once
// The application's windows (the desk and the issue windows) and what each publishes for the
// menu commands while it is the active window: the desk's actions, the notebook of the
// focused pane, and the deep-dive stack of the focused issue view. Each kind of window opens
// where the last one of its kind was, within the screens connected now (see WindowPlace).

#include "model/NotebookModel.h"
#include "platform/Defaults.h"

#include <QMainWindow>
#include <QMargins>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nolby {

struct DeskActions {
    std::function<void()> newIssue;  // back to the shelf, the question field focused
};

struct Dives {
    int count = 0;               // deep dives stacked in the focused issue view
    std::function<void()> back;  // closes the topmost
};

class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;

    // The windows open at their default sizes where the screen has room, and never get
    // smaller than this (nor than the screen they are on).
    static constexpr int minimumWidth = 760, minimumHeight = 600;

    virtual std::shared_ptr<NotebookModel> focusedIssue() const = 0;
    virtual std::optional<DeskActions> desk() const { return std::nullopt; }
    virtual std::optional<Dives> dives() const = 0;
    // Commits notes and closes every notebook shown, once (quitting, closing the window).
    virtual void shut() = 0;

    // The active window when it is one of ours, and not one going away.
    static AppWindow* active();

    // Whether the window is going away: from the first line of its destructor, nothing may
    // act on it (the window system may still report it active while its widgets go).
    bool retired() const { return retired_; }

signals:
    // The window is going away: whatever acts on it lets go of it now.
    void retiring();

protected:
    // The first step of every window's destructor.
    void retire();

    // Sizes and places the window as it opens: where the last window of its kind was (kept in
    // `defaults` under `key` as "x y width height"), brought within a connected screen; else
    // at `preferred`, cut to the screen it opens on (the active window's, else the primary)
    // and centred there. A window of the same kind already at that very place makes it step
    // aside. Where it is and its size are kept again when it closes and when the app quits.
    void openAt(std::shared_ptr<Defaults> defaults, std::string key, QSize preferred);

    // Closing a window shuts what it shows.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame's margins: as the window system reports them once the window is framed,
    // else as the last framed window of the app had them, else as they were in an earlier
    // run; none before the app has ever seen a frame.
    QMargins frameMargins() const;
    // Once the window is shown and framed: its size and place fitted to the screen with the
    // frame as it really is, and those margins kept for the windows that open later.
    void fitFrame();
    // The least size on the screen the window is on.
    void fitMinimum();
    // Keeps where the window is and its size (as before it was maximised) for the next of its kind.
    void rememberFrame();
    // Makes the window's own pixels at its size and has them faulted in off the main thread.
    void readyOwnPixels();
    // Whether another shown window of this kind has its top left corner at `at`.
    bool placeTaken(QPoint at) const;

    std::shared_ptr<Defaults> defaults_;
    std::string frameKey_;
    bool retired_ = false;
    QMetaObject::Connection screenWatch_;
    bool fitting_ = false;  // shown, not yet fitted to its frame
};

class IssueView;
// The deep-dive stack of an issue view: how many, and closing the topmost.
Dives diveStack(IssueView* view);

}  // namespace nolby
