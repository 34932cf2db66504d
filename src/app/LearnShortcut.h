#pragma once
// The running instance's door for later starts. `nolby --learn "topic"` starts a lesson on
// the topic, `nolby -open ...` opens a notebook, a plain `nolby` only brings the desk
// forward: when an instance is already running, the second process hands its request to it
// over a local socket (one bounded line, see LearnLine) and ends; otherwise the app starts
// with it. The desktop entry's "Learn" action runs `nolby --learn` without a topic, and the
// app asks for one.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "app/LearnLine.h"

#include <functional>
#include <optional>
#include <string>

class QLocalSocket;
class QWidget;

namespace nolby {

class LearnShortcut : public QObject {
    Q_OBJECT
public:
    // A sender that has not finished its exchange (its line, then its confirmation) this
    // long after it connected is dropped, and nothing it asked is done.
    static constexpr int kIdleMs = 3000;

    // The server of the running instance, listening on `socketPath` (its data folder's, see
    // LearnLine::socketPath) once listen() succeeds.
    explicit LearnShortcut(QString socketPath, QObject* parent = nullptr);
    ~LearnShortcut() override;

    // Starts listening. A socket left behind by an instance that ended without removing it
    // is replaced; false when another live instance holds it or the folder refuses.
    bool listen();
    bool listening() const { return server_.isListening(); }
    const QString& path() const { return path_; }

    // How a hand-off went.
    enum class HandOff {
        taken,   // an instance answered and was told to go ahead (a blank topic makes nothing
                 // there but still counts, so a second process started with a blank one ends
                 // quietly)
        nobody,  // nothing listens on the socket
        silent,  // something took the line but did not answer in time: nothing is done there
        ended,   // the instance closed the connection without answering (it is ending, or it
                 // refused the line): nothing is done there
    };
    // How long a hand-off may take, and what the sender does meanwhile.
    struct Patience {
        int connectMs = 1500;  // to reach the instance
        int answerMs = 1500;   // for its answer, every offer of the line together
        int confirmMs = 1000;  // to hand the confirmation to the system (it is three bytes)
        // Called about every `tickMs` while the answer is awaited (to say that it is).
        std::function<void()> meanwhile{};
        int tickMs = 100;
    };
    // Hands `request` to the instance listening on `socketPath`, blocking as `patience` says;
    // call it before the app's event loop runs (or off the main thread). The request is
    // confirmed only once answered in time, and an instance acts only on a confirmed one, so
    // after `silent` or `ended` nothing happens there later and the caller may say so. An
    // instance that refuses the line with the launcher's tokens (one older than them) is
    // offered it again without them, within the same wait for an answer.
    static HandOff handOff(const LearnLine::Request& request, const QString& socketPath, const Patience& patience);
    // The same, waiting at most `connectMs` to reach the instance and `replyMs` for its answer.
    static HandOff handOff(const LearnLine::Request& request, const QString& socketPath, int connectMs = 1500,
                           int replyMs = 1500);

    // Asks "What would you like to learn?"; the answer trimmed, none when cancelled or blank.
    static std::optional<std::string> askForTopic(QWidget* parent = nullptr);

    // Called with each topic a second process hands over (trimmed, never blank).
    std::function<void(const std::string& topic)> onLearn;
    // Called with each notebook a second process asks to open, as "-open" names it.
    std::function<void(const std::string& notebook)> onOpen;
    // Called with each hand-over another instance makes (FolderHandOver::take reads it).
    std::function<void(const std::string& handOver)> onTake;

signals:
    // The same topic, for Qt connections.
    void learn(const QString& topic);
    // Any well-formed request was confirmed, whatever it asks: the desk comes forward, with
    // the tokens the request carries from its launcher.
    void reached(const nolby::LearnLine::Request& request);

private:
    void accept();
    void carryOut(const LearnLine::Request& request);

    QString path_;
    QLocalServer server_;
};

}  // namespace nolby
