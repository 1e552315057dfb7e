// The widths of the index view's columns: counts and names as wide as what they show, and a
// table's file column as wide as its longest path, as far as the room allows (a path is
// shortened only when the columns after it would lose their room).
#pragma once

#include <initializer_list>

#include <QObject>

class QTableView;

// Count columns as wide as their largest number, the name column as wide as its longest name
// up to `cap` (a longer one elides, and shows whole as its tooltip). No name column: -1.
void FitColumns(QTableView* view, std::initializer_list<int> counts, int nameColumn, int cap);

class FileColumnFitter : public QObject {
public:
    // `least`: the file column's width when the room is short; `textRoom`: what the last column
    // (the line's text) keeps at least.
    FileColumnFitter(QTableView* view, int fileColumn, int least, int textRoom);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Measure();  // the longest path of the rows shown
    void Fit();

    QTableView* view_;
    int column_, least_, textRoom_;
    int widest_ = 0;
};
