// What the window tests share: dialogs that answer without a user, and script lines.
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "dialogs.h"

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
};

inline QByteArray CrLf(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& line : lines) out += line + "\r\n";
    return out;
}

