#include "app/LearnShortcut.h"

#include <QFile>
#include <QInputDialog>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace nolby {

namespace {

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

void send(QLocalSocket& socket, std::string_view bytes) {
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// One sender's exchange: its line, the answer, then its confirmation. The request is carried
// out only once confirmed, so a line read from a sender that gave up before the answer came
// does nothing. Lives as the socket's child: it goes with the connection.
class Conversation : public QObject {
public:
    Conversation(QLocalSocket* socket, std::function<void(const LearnLine::Request&)> carryOut)
        : QObject(socket), socket_(socket), carryOut_(std::move(carryOut)) {
        connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
        // What a sender wrote before it went is still read: its confirmation may be among it.
        connect(socket, &QLocalSocket::disconnected, this, [this] {
            read();
            socket_->deleteLater();
        });
        QTimer::singleShot(LearnShortcut::kIdleMs, this, [this] {
            // Woken late (stopped, or busy), this may run before the socket is read: what
            // has arrived is read first, so a confirmation already sent is never lost.
            socket_->waitForReadyRead(0);
            read();
            drop();
        });
        read();
    }

private:
    void read() {
        if (over_) return;
        if (!request_) {
            if (gone()) return drop();
            // Never hold more than one line's worth, whatever a sender pours in.
            line_ += socket_->read(static_cast<qint64>(LearnLine::kMaxLine) + 1 - line_.size());
            const LearnLine::Read read = LearnLine::decode(view(line_));
            if (read.state == LearnLine::Read::State::waiting) return;
            // Bytes after the line were sent before any answer: that sender did not wait for it.
            if (read.state == LearnLine::Read::State::garbage || line_.indexOf('\n') + 1 != line_.size()) return drop();
            request_ = read.request;
            send(*socket_, LearnLine::kReply);
            socket_->flush();
        }
        if (gone()) return drop();
        confirmation_ += socket_->read(static_cast<qint64>(LearnLine::kConfirm.size()) - confirmation_.size());
        switch (LearnLine::confirmation(view(confirmation_))) {
        case LearnLine::Confirmation::waiting:
            return;
        case LearnLine::Confirmation::garbage:
            return drop();
        case LearnLine::Confirmation::go:
            break;
        }
        over_ = true;
        const LearnLine::Request request = *request_;
        socket_->disconnectFromServer();
        carryOut_(request);
    }

    // Nothing more can come: the connection has ended (a sender that left, or one that was
    // gone before the answer reached it) and all it sent has been read.
    bool gone() const { return !socket_->isValid() && socket_->bytesAvailable() == 0; }

    void drop() {
        if (over_) return;
        over_ = true;
        socket_->abort();
    }

    QLocalSocket* socket_;
    std::function<void(const LearnLine::Request&)> carryOut_;
    QByteArray line_, confirmation_;
    std::optional<LearnLine::Request> request_;  // read and answered: waits for its confirmation
    bool over_ = false;
};

}  // namespace

LearnShortcut::LearnShortcut(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {
    // Only this user may reach the socket (its folder is private already; a fallback folder
    // in /tmp is not).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &LearnShortcut::accept);
}

LearnShortcut::~LearnShortcut() { server_.close(); }

bool LearnShortcut::listen() {
    if (server_.isListening()) return true;
    // Someone answers there: another instance is running and keeps its socket. (Asked
    // first: with access options set, listening puts a new socket in place of an old one.)
    {
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(300)) return false;
    }
    if (server_.listen(path_)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    // No one answers: an instance that crashed left its socket behind.
    QLocalServer::removeServer(path_);
    return server_.listen(path_);
}

void LearnShortcut::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection())
        new Conversation(socket, [this](const LearnLine::Request& request) { carryOut(request); });
}

void LearnShortcut::carryOut(const LearnLine::Request& request) {
    emit reached(request);
    if (request.kind == LearnLine::Request::Kind::learn && !request.text.empty()) {
        if (onLearn) onLearn(request.text);
        emit learn(QString::fromStdString(request.text));
    }
    if (request.kind == LearnLine::Request::Kind::open && onOpen) onOpen(request.text);
    if (request.kind == LearnLine::Request::Kind::take && onTake) onTake(request.text);
}

namespace {

using HandOffClock = std::chrono::steady_clock;

int msUntil(HandOffClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - HandOffClock::now()).count();
    return left > 0 ? int(left) : 0;
}

// How one offer of a line went: as a hand-off goes, or refused (the connection closed with no
// answer: the instance read the line, found it garbage and did nothing with it, or it ended).
enum class Offer { taken, nobody, silent, refused };

Offer offer(const std::string& line, const QString& socketPath, const LearnShortcut::Patience& patience,
            HandOffClock::time_point answerBy) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(patience.connectMs)) return Offer::nobody;
    send(socket, line);
    // The line goes to the system's buffer at once, whether or not the instance reads it.
    if (!socket.waitForBytesWritten(std::max(msUntil(answerBy), 1))) return Offer::silent;
    // Taken only once the instance says so: a socket that accepts and then dies took nothing.
    QByteArray reply;
    while (reply.size() < static_cast<qsizetype>(LearnLine::kReply.size())) {
        if (socket.bytesAvailable() == 0) {
            const int left = msUntil(answerBy);
            if (left == 0) break;
            if (!socket.waitForReadyRead(std::min(left, patience.tickMs))) {
                if (socket.state() == QLocalSocket::UnconnectedState) break;
                if (patience.meanwhile) patience.meanwhile();
                continue;
            }
        }
        reply += socket.read(static_cast<qint64>(LearnLine::kReply.size()) - reply.size());
    }
    if (reply.isEmpty() && socket.state() == QLocalSocket::UnconnectedState) return Offer::refused;
    // No answer in time: the socket closes unconfirmed, and the instance does nothing with it.
    if (view(reply) != LearnLine::kReply) return Offer::silent;
    // Still here for the answer: only now may the instance carry the request out. Part of the
    // confirmation is none, so bytes that never leave this process confirm nothing.
    send(socket, LearnLine::kConfirm);
    return socket.waitForBytesWritten(patience.confirmMs) ? Offer::taken : Offer::silent;
}

}  // namespace

LearnShortcut::HandOff LearnShortcut::handOff(const LearnLine::Request& request, const QString& socketPath,
                                              const Patience& patience) {
    const HandOffClock::time_point answerBy = HandOffClock::now() + std::chrono::milliseconds(patience.answerMs);
    Offer result = offer(LearnLine::encode(request), socketPath, patience, answerBy);
    // An instance from before the launcher's tokens travelled refuses a line that carries
    // them, having done nothing with it: it is offered the request without them, so a start
    // from the menu still reaches it (only the desk may stay behind).
    LearnLine::Request plain = request;
    plain.activationToken.clear();
    plain.startupId.clear();
    if (result == Offer::refused && plain != request && msUntil(answerBy) > 0)
        result = offer(LearnLine::encode(plain), socketPath, patience, answerBy);
    switch (result) {
    case Offer::taken:
        return HandOff::taken;
    case Offer::nobody:
        return HandOff::nobody;
    case Offer::refused:
        return HandOff::ended;
    case Offer::silent:
        break;
    }
    return HandOff::silent;
}

LearnShortcut::HandOff LearnShortcut::handOff(const LearnLine::Request& request, const QString& socketPath,
                                              int connectMs, int replyMs) {
    Patience patience;
    patience.connectMs = connectMs;
    patience.answerMs = replyMs;
    return handOff(request, socketPath, patience);
}

std::optional<std::string> LearnShortcut::askForTopic(QWidget* parent) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, "Learn in Nolby", "What would you like to learn?",
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return LearnLine::topic(text.toStdString());
}

}  // namespace nolby
