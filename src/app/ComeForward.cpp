#include "app/ComeForward.h"

#include "app/StartupNotice.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace nolby::ComeForward {

namespace {

constexpr char kActivationVariable[] = "XDG_ACTIVATION_TOKEN";

}  // namespace

Used bring(QWidget& window, const LearnLine::Request& request) {
    Used used;
    used.platform = QGuiApplication::platformName().toStdString();
    window.showNormal();
    window.raise();
    // A launcher that predates the activation protocol gives only a startup id, which
    // compositors that took over startup notification (GNOME's, KDE's) accept as a token.
    const bool wayland = used.platform == "wayland";
    const std::string& token = request.activationToken.empty() ? request.startupId : request.activationToken;
    // Qt's Wayland activation reads the token from the environment, and takes it out once it
    // has handed it to the compositor. Whatever it did, none is left behind: a stale token
    // must not stand for a later request, nor pass to a process this one starts.
    if (wayland && !token.empty())
        qputenv(kActivationVariable, QByteArray::fromStdString(token));
    else
        qunsetenv(kActivationVariable);
    // Said as Qt will read it.
    if (wayland) used.activationToken = qEnvironmentVariable(kActivationVariable).toStdString();
    window.activateWindow();
    qunsetenv(kActivationVariable);
    if (!request.startupId.empty() && StartupNotice::end(window.windowHandle(), request.startupId))
        used.startupId = request.startupId;
    return used;
}

std::string describe(const Used& used) {
    auto orNone = [](const std::string& token) { return token.empty() ? std::string("none") : token; };
    return "hand-off: desk brought forward on " + used.platform + "; activation token " +
           orNone(used.activationToken) + "; startup id " + orNone(used.startupId);
}

}  // namespace nolby::ComeForward
