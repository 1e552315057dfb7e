#include "grid_view.h"

#include <algorithm>
#include <climits>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

GridView::GridView(QWidget* parent) : QTableView(parent) {}

QString GridView::selectedText() const {
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes()
                                                      : QModelIndexList();
    if (selected.isEmpty()) return {};
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (const QModelIndex& i : selected) {
        top = std::min(top, i.row());
        bottom = std::max(bottom, i.row());
        left = std::min(left, i.column());
        right = std::max(right, i.column());
    }
    const int width = right - left + 1;
    QList<QStringList> rows(bottom - top + 1, QStringList(width));
    for (const QModelIndex& i : selected)
        rows[i.row() - top][i.column() - left] = i.data().toString();
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& row : rows) lines.append(row.join(u'\t'));
    return lines.join(u'\n');
}

void GridView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        QGuiApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
