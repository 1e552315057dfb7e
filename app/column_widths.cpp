#include "column_widths.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace {
constexpr int kPadding = 14;
// Rows past this many are not measured: a long list's first rows show what its paths are like.
constexpr int kMeasuredRows = 20000;
}  // namespace

void FitColumns(QTableView* view, std::initializer_list<int> counts, int nameColumn, int cap) {
    const QFontMetrics metrics(view->font());
    const QAbstractItemModel* model = view->model();
    auto widest = [&](int column) {
        int width = metrics.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < model->rowCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(model->index(row, column).data().toString()));
        return width + kPadding;
    };
    for (int column : counts) view->horizontalHeader()->resizeSection(column, widest(column));
    if (nameColumn >= 0) view->horizontalHeader()->resizeSection(nameColumn, std::min(cap, widest(nameColumn)));
}


FileColumnFitter::FileColumnFitter(QTableView* view, int fileColumn, int least, int textRoom)
    : QObject(view), view_(view), column_(fileColumn), least_(least), textRoom_(textRoom) {
    view->viewport()->installEventFilter(this);
    QAbstractItemModel* model = view->model();
    auto changed = [this] {
        Measure();
        Fit();
    };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
}

bool FileColumnFitter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::Resize) Fit();
    return QObject::eventFilter(watched, event);
}

void FileColumnFitter::Measure() {
    const QFontMetrics metrics(view_->font());
    const QAbstractItemModel* model = view_->model();
    widest_ = 0;
    const int rows = std::min(model->rowCount(), kMeasuredRows);
    QString last;
    for (int row = 0; row < rows; ++row) {
        // The rows come by file: a file's path is measured once for its run of rows.
        QString path = model->index(row, column_).data().toString();
        if (row > 0 && path == last) continue;
        widest_ = std::max(widest_, metrics.horizontalAdvance(path));
        last = std::move(path);
    }
    widest_ += kPadding;
}

void FileColumnFitter::Fit() {
    QHeaderView* header = view_->horizontalHeader();
    const int last = view_->model()->columnCount() - 1;
    int others = 0;
    for (int c = 0; c < last; ++c)
        if (c != column_ && !header->isSectionHidden(c)) others += header->sectionSize(c);
    const int room = view_->viewport()->width() - others - textRoom_;
    header->resizeSection(column_, std::max(least_, std::min(widest_, room)));
}
