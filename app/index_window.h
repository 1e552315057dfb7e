// The window the index view moves into when the user wants more room than the tab has.
#pragma once

#include <QWidget>

class IndexWindow final : public QWidget {
    Q_OBJECT
public:
    explicit IndexWindow(QWidget* parent);

signals:
    void closed();
    void findRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc that no control took (a note being edited, an open list take theirs) closes it.
    void keyPressEvent(QKeyEvent* event) override;
};
