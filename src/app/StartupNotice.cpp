/*
 * Builds and sends the X11 startup-notification message that ends a launch's feedback, and asks
 * the window manager to bring a window forward as of the launch's time. removeMessage builds the
 * text, quoting the id only when it must. pieces cuts that text and its closing NUL into 20-byte
 * chunks. launchTime reads the time a startup id ends with. end ties them together: it reaches the
 * X connection through Qt and finds the root of the window. It sends each piece to the root as a
 * client message, then an activation request when the id carries a time, and flushes.
 */
#include "app/StartupNotice.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace nolby::StartupNotice {

std::string removeMessage(std::string_view id) {
    std::string message = "remove: ID=";
    // An id with neither quote nor backslash goes bare: "abc" gives "remove: ID=abc".
    if (id.find_first_of("\"\\") == std::string_view::npos) return message.append(id);
    message.push_back('"');
    for (char c : id) {
        // Each quote or backslash gets a backslash before it, so a"b becomes "a\"b" in quotes.
        if (c == '"' || c == '\\') message.push_back('\\');
        message.push_back(c);
    }
    message.push_back('"');
    return message;
}

std::vector<Piece> pieces(std::string_view message) {
    std::vector<Piece> out;
    // The closing NUL belongs to the message: it is how a receiver knows the last piece.
    const size_t length = message.size() + 1;
    // `length` counts the NUL, so a 19-byte message fits one piece. A 20-byte message needs two,
    // the second all NULs (n is 0 there). An empty message gives one all-NUL piece.
    for (size_t at = 0; at < length; at += Piece().size()) {
        Piece piece{};
        const size_t n = std::min(piece.size(), message.size() > at ? message.size() - at : 0);
        std::memcpy(piece.data(), message.data() + at, n);
        out.push_back(piece);
    }
    return out;
}

std::optional<uint32_t> launchTime(std::string_view id) {
    constexpr std::string_view kTime = "_TIME";
    // The last "_TIME" counts: "x_TIME5_TIME42" reads 42.
    const size_t at = id.rfind(kTime);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view digits = id.substr(at + kTime.size());
    // Only plain digits pass, so a sign, a space or trailing text gives none before parsing.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint32_t time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    // from_chars fails past 4294967295, so a larger number gives none, as does 0; "launch_TIME123"
    // gives 123.
    if (error != std::errc() || end != digits.data() + digits.size() || time == 0) return std::nullopt;
    return time;
}

namespace {

// Asks with only_if_exists 0, so the server makes the atom if needed; NONE when no reply comes.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    return tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
}

void sendToRoot(xcb_connection_t* connection, xcb_window_t root, uint32_t mask, const xcb_client_message_event_t& event) {
    xcb_send_event(connection, 0, root, mask, reinterpret_cast<const char*>(&event));
}

}  // namespace

bool end(QWindow* window, std::string_view id) {
    // On any platform but X11 there is no such interface, so end returns false before sending
    // anything.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window || id.empty()) return false;
    const auto own = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = rootOf(connection, own);
    if (root == XCB_WINDOW_NONE) return false;

    // Pieces of one message name one window of the sender's, so a receiver can put them
    // together: the desk's own.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.window = own;
    // Format 8 carries 20 bytes per event, exactly one Piece, so the copy below fills the data
    // whole.
    event.format = 8;
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN"), more = atom(connection, "_NET_STARTUP_INFO");
    bool first = true;
    for (const Piece& piece : pieces(removeMessage(id))) {
        // Only the first piece goes as BEGIN, which is how a receiver starts putting a new message
        // together.
        event.type = first ? begin : more;
        first = false;
        std::memcpy(event.data.data8, piece.data(), piece.size());
        sendToRoot(connection, root, XCB_EVENT_MASK_PROPERTY_CHANGE, event);
    }

    // The window manager weighs an activation by the time of the user's action behind it;
    // the last event this process saw is older than the click that launched the later start.
    if (const std::optional<uint32_t> time = launchTime(id)) {
        xcb_client_message_event_t activate{};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.window = own;
        // Format 32 gives 32-bit fields; the mask below reaches the window manager, which selects
        // substructure redirection on the root.
        activate.format = 32;
        activate.type = atom(connection, "_NET_ACTIVE_WINDOW");
        activate.data.data32[0] = 1;  // asked by the application itself
        activate.data.data32[1] = *time;
        sendToRoot(connection, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, activate);
    }
    // xcb buffers requests; without a flush these could sit unsent until the app's next request.
    xcb_flush(connection);
    // True means sent, not acted on: no reply is awaited.
    return true;
}

}  // namespace nolby::StartupNotice
