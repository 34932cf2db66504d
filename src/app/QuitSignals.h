#pragma once
// SIGTERM, SIGINT, SIGHUP (the terminal that started it was closed) and SIGQUIT end the
// application the way its Quit command does (notes committed, notebooks closed, pending
// saves written) instead of killing it mid-save, whenever they come: caught from the first
// line of main(), a signal that comes while the app still starts is carried out as soon as
// its event loop runs (or, before anything is open, ends the start at once).
//
// A second one ends the process at once, even while the app waits on the learner (a save
// that cannot be written asks whether to try again): a logout must not wait for the
// desktop's kill timer. It says on standard error what could not be saved, as last told
// (setLastWords), and ends with status 1 when that names something, else 0.
//
// The signal handler only writes a byte to a socket, or, the second time, the last words
// prepared beforehand; the event loop reads the byte and quits.

#include <QObject>

#include <functional>
#include <string>

namespace nolby::QuitSignals {

// Catches the signals from now on. Call first in main(), before anything takes time.
void catchEarly();
// Whether one has come.
bool asked();
// `quit` runs on the main thread as the event loop takes the signal: at once if one came
// before, when the loop starts.
void install(QObject* owner, std::function<void()> quit);
// What a second signal says on standard error before the process ends: whole lines, or
// nothing when every notebook is on the disk. Main thread.
void setLastWords(const std::string& text);

}  // namespace nolby::QuitSignals
