// A table view that copies its selected cells with Ctrl+C.
#pragma once

#include <QTableView>

class GridView final : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent);

    // The selected cells as text: the rectangle around them, cells split by tabs and rows by
    // line breaks; cells inside it that are not selected stay empty.
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
