#pragma once
// SIGTERM, SIGINT, SIGHUP (the terminal that started it was closed) and SIGQUIT end the
// application the way its Quit command does (notes committed, notebooks closed, pending
// saves written) instead of killing it mid-save, whenever they come: caught from the first
// line of main(), a signal that comes while the app still starts is carried out as soon as
// its event loop runs (or, before anything is open, ends the start at once). A signal the
// process was started with ignored (`nohup nolby`) stays ignored.
//
// Further signals never cut short the saves under way: while notes may be due or being
// written (saving(true)), they wait for the quit the first began, which writes them. Once
// nothing is at stake, or while the app waits on the learner (a save that cannot be written
// asks whether to try again), a further signal ends the process at once: a logout must not
// wait for the desktop's kill timer. It says on standard error what could not be saved, as
// last told (setLastWords), and ends with status 1 when that names something, else 0.
//
// The signal handler only writes a byte to a socket, or, when it ends the process, the last
// words prepared beforehand; the event loop reads the byte and quits.

#include <QObject>

#include <functional>
#include <string>

namespace nolby::QuitSignals {

// Catches the signals from now on. Call first in main(), before anything takes time.
void catchEarly();
// Whether one has come.
bool asked();
// Whether more than one has come: the learner (or a logout) insists on ending.
bool insisted();
// `quit` runs on the main thread as the event loop takes the signal: at once if one came
// before, when the loop starts.
void install(QObject* owner, std::function<void()> quit);
// What a signal that ends the process at once says on standard error: whole lines, or
// nothing when every notebook is on the disk. Main thread.
void setLastWords(const std::string& text);
// Whether notes may be due or being written now (from the moment the store exists until the
// last save has been tried), so that a further signal leaves the quit to write them. Off
// while the app waits on the learner. Main thread.
void saving(bool on);

}  // namespace nolby::QuitSignals
