#include "dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QToolButton>

#include "present/classic_commands.h"

std::optional<QString> QtDialogs::pickFolder(QWidget* parent, const QString& title,
                                             const QString& startFolder) {
    QFileDialog dialog(parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                      QFileDialog::ReadOnly);
    dialog.setFilter(QDir::AllDirs | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot);
    // "OK" and "Cancel", in the user's language where Qt's translations are loaded.
    dialog.setLabelText(QFileDialog::Accept, QCoreApplication::translate("QPlatformTheme", "OK"));
    dialog.setLabelText(QFileDialog::Reject, QCoreApplication::translate("QPlatformTheme", "Cancel"));
    // ReadOnly only disables the new-folder button; it should not be there at all.
    if (auto* newFolder = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList picked = dialog.selectedFiles();
    if (picked.isEmpty()) return QString();
    return QDir::toNativeSeparators(picked.first());
}

void QtDialogs::showError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::optional<QString> QtDialogs::askEditorCommand(QWidget* parent, const QString& current) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("编辑器"));
    dialog.setLabelText(QStringLiteral(
        "双击引用时用来打开脚本的命令。{file} 是文件，{line} 是行号，{column} 是列号；\n"
        "含空格的程序路径请加双引号。留空则用系统默认的程序打开。例如：\n"
        "\"C:\\Program Files\\Notepad++\\notepad++.exe\" -n{line} {file}\n"
        "code --goto {file}:{line}:{column}\n"
        "gedit +{line} {file}"));
    dialog.setTextValue(current);
    dialog.resize(520, dialog.sizeHint().height());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().trimmed();
}

QString ApplicationTitle(const QString& programPath) {
    const std::string title = tolvane::present::ApplicationTitle(
        programPath.toStdString(),
        [](std::string_view rest) {
            return QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()))
                .toLower()
                .toStdString();
        });
    return QString::fromStdString(title);
}

QString InitialPickerFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
    return QDir::homePath();
}

std::optional<QString> QtDialogs::askText(QWidget* parent, const QString& title, const QString& label) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> QtDialogs::askSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                                              const QString& filter) {
    const QString path = QFileDialog::getSaveFileName(parent, title, suggested, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}
