// Starting the user's editor or the system's default program for a script. Tests put their own
// launcher in place of the real one.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class Launcher {
public:
    virtual ~Launcher() = default;
    // Runs `program` with `arguments`, each passed as it is (no shell), without waiting.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Opens a file with the program the system associates with it.
    virtual bool openUrl(const QUrl& url) = 0;
};

class QtLauncher final : public Launcher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    bool openUrl(const QUrl& url) override;
};
