#pragma once
// Quitting while a notebook cannot be saved: the app says which and why before it ends, on
// standard error and, when there is a display, in a dialog that offers to try again (room
// made on the disk meanwhile lets the save land).

#include "library/Library.h"

#include <iosfwd>
#include <map>
#include <string>

namespace nolby::UnsavedAtQuit {

// One line per notebook: "nolby: couldn't save “<title>”: <reason>; its changes since it
// was last saved are lost".
std::string report(const Library& library, const std::map<Uuid, std::string>& unsaved);

// Writes every waiting save; while some still fail, says so on `err` and, with a display,
// asks whether to try again (saying first on `err` that it asks), unless the quit came from an
// ending signal (the session's: it never waits on a dialog). Where nobody is asked, what still
// fails is kept in a file of its own in the data folder where one can be written, for the
// next start to take in, and `err` says where ("nolby: couldn't save “<title>”: <reason>; its
// writing is kept in <path>, taken in as a notebook of its own at the next start"). True when
// no notebook's writing is lost. While it asks, an ending signal names, as it ends the app at
// once, what is not on the disk (QuitSignals).
bool settle(Library& library, std::ostream& err);

}  // namespace nolby::UnsavedAtQuit
