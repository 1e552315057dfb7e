#include "index_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include "program_icon.h"
#include "window_font.h"

IndexWindow::IndexWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("IndexWindow"));
    setWindowTitle(QStringLiteral("变量索引 - Tolvane"));
    setWindowIcon(ProgramIcon());
    // Fonts do not pass from a window to the windows it owns.
    setFont(WindowFont(11));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    resize(900, 600);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &IndexWindow::findRequested);
}

void IndexWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void IndexWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit closed();
}
