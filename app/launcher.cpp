#include "launcher.h"

#include <QDesktopServices>
#include <QProcess>

bool QtLauncher::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool QtLauncher::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
