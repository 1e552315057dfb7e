// The modal dialogs the window opens: the folder picker, the error box and the editor command.
// Tests put their own answers in place of the real dialogs.
#pragma once

#include <optional>

#include <QString>

class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The folder the user confirmed with OK, as a native path; nothing when cancelled.
    virtual std::optional<QString> pickFolder(QWidget* parent, const QString& title,
                                              const QString& startFolder) = 0;
    virtual void showError(QWidget* parent, const QString& title, const QString& text) = 0;
    // The editor command template the user confirmed with OK; nothing when cancelled.
    virtual std::optional<QString> askEditorCommand(QWidget* parent, const QString& current) = 0;
    // A line of text the user confirmed with OK; nothing when cancelled.
    virtual std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label) = 0;
    // The file to write that the user confirmed in the save dialog; nothing when cancelled.
    // `suggested` is the path offered; `filter` as QFileDialog takes it.
    virtual std::optional<QString> askSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                                               const QString& filter) = 0;
};

class QtDialogs final : public Dialogs {
public:
    std::optional<QString> pickFolder(QWidget* parent, const QString& title,
                                      const QString& startFolder) override;
    void showError(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> askEditorCommand(QWidget* parent, const QString& current) override;
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label) override;
    std::optional<QString> askSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                                       const QString& filter) override;
};

// The title of the error box for a program file: its name without the folder and without
// everything from the first "." on, the first character as it is and the rest in lower case.
QString ApplicationTitle(const QString& programPath);

// The folder the picker starts in before anything was confirmed: the desktop, or the home
// folder where there is no desktop folder.
QString InitialPickerFolder();
