/*
 * Opens an address with xdg-open when it is on the path, else through Qt's desktop services.
 * `done` hears once whether the address was taken: a normal exit with code 0 from xdg-open, or
 * Qt's own answer.
 */
#include "ui/WebBrowser.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace nolby::WebBrowser {

void open(const std::string& address, std::function<void(bool opened)> done) {
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty()) {
        done(QDesktopServices::openUrl(QUrl(QString::fromStdString(address))));
        return;
    }
    // Not owned by any window: it lives until xdg-open ends, and ending the app leaves it be.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({QString::fromStdString(address)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Both handlers share this flag, so `done` runs at most once even when an error and a finish
    // both arrive for one process.
    auto told = std::make_shared<bool>(false);
    auto tell = [done = std::move(done), told](bool opened) {
        if (*told) return;
        *told = true;
        done(opened);
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        // Only a failure to start is answered here; a crash still reaches finished, which answers
        // and deletes the process.
        if (error != QProcess::FailedToStart) return;
        tell(false);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    process->start();
}

}  // namespace nolby::WebBrowser
