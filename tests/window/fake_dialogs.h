// What the window tests share: dialogs and a launcher that answer without a user, script
// lines, and a temporary folder laid out as a Wine prefix.
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "dialogs.h"
#include "launcher.h"

// Answers the dialogs the window opens and remembers what it was asked.
class FakeDialogs final : public Dialogs {
public:
    struct Error {
        QString title;
        QString text;
    };
    QStringList answers;  // one per folder pick; a null string is Cancel
    QStringList pickStarts;
    QStringList pickTitles;
    std::vector<Error> errors;

    std::optional<QString> pickFolder(QWidget*, const QString& title, const QString& start) override {
        pickTitles.append(title);
        pickStarts.append(start);
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
    void showError(QWidget*, const QString& title, const QString& text) override {
        errors.push_back({title, text});
    }
    std::optional<QString> askEditorCommand(QWidget*, const QString& current) override {
        editorAsked.append(current);
        return editorAnswer;
    }
    QStringList editorAsked;
    std::optional<QString> editorAnswer;
    std::optional<QString> askText(QWidget*, const QString&, const QString& label) override {
        textAsked.append(label);
        return textAnswer;
    }
    QStringList textAsked;
    std::optional<QString> textAnswer;
    std::optional<QString> askSaveFile(QWidget*, const QString&, const QString& suggested, const QString&) override {
        saveSuggested.append(suggested);
        return saveAnswer;
    }
    QStringList saveSuggested;
    std::optional<QString> saveAnswer;
};

// Remembers the programs and files it is asked to open, instead of opening them.
class FakeLauncher final : public Launcher {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };
    std::vector<Call> started;
    std::vector<QUrl> opened;
    bool succeed = true;

    bool startDetached(const QString& program, const QStringList& arguments) override {
        started.push_back({program, arguments});
        return succeed;
    }
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return succeed;
    }
};

inline QByteArray CrLf(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& line : lines) out += line + "\r\n";
    return out;
}

// Lays out `root` as a Wine prefix: drives C: and D: link to its folders "c" and "d"
// ("d/Mirserver" is there), and HOME and the settings folder point into it, so that nothing
// touches the machine's own.
inline void MakeDrives(const QTemporaryDir& root) {
    QVERIFY(root.isValid());
    for (const char* dir : {"prefix/dosdevices", "c", "d/Mirserver", "home"})
        QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(dir)));
    QVERIFY(QFile::link(root.filePath("c"), root.filePath("prefix/dosdevices/c:")));
    QVERIFY(QFile::link(root.filePath("d"), root.filePath("prefix/dosdevices/d:")));
    qputenv("WINEPREFIX", QFile::encodeName(root.filePath("prefix")));
    qputenv("HOME", QFile::encodeName(root.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath("home/.config")));
}

// Writes `bytes` to the file `full`, making its folders.
inline void WriteTestFile(const QString& full, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(full).path()));
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}
