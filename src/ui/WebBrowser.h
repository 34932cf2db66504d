#pragma once
// An address handed to the desktop's web browser, with an answer: whether a browser took it.
// xdg-open (xdg-utils) opens it where the desktop has one: its failure says there is no
// browser to take it. Without xdg-open, Qt's own search for a browser answers at once.
//
// xdg-open may run as long as the browser it started: the answer then comes when it ends,
// and whoever asked has long moved on. It is never stopped: a browser the learner uses is
// not ours to end.

#include <functional>
#include <string>

namespace nolby::WebBrowser {

void open(const std::string& address, std::function<void(bool opened)> done);

}  // namespace nolby::WebBrowser
