#include "grid_models.h"

#include <algorithm>

#include "core/display_text.h"
#include "platform/platform.h"

namespace {

// Control characters from the scripts show as the replacement character.
QString Decoded(const std::string& bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (u < 0x20 && u != '\t') || u == 0x7F)
            return QString::fromStdString(tolvane::MarkControls(
                tolvane::platform::DecodeScriptText(bytes), tolvane::kReplacementCharacter));
    }
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

StringGridModel::StringGridModel(int columns, int gridRows, QObject* parent)
    : QAbstractTableModel(parent),
      headers_(static_cast<std::size_t>(columns)),
      cells_(static_cast<std::size_t>(columns)),
      dataRows_(std::max(gridRows - 1, 0)) {}

int StringGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataRows_;
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(cells_.size());
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const auto& column = cells_[static_cast<std::size_t>(index.column())];
    const auto row = static_cast<std::size_t>(index.row());
    return row < column.size() ? Decoded(column[row]) : QString();
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columnCount()) return {};
    return headers_[static_cast<std::size_t>(section)];
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void StringGridModel::setHeader(int column, const QString& text) {
    headers_.at(static_cast<std::size_t>(column)) = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void StringGridModel::setGridRowCount(int rows) {
    const int wanted = std::max(rows - 1, 0);
    if (wanted < dataRows_) {
        beginRemoveRows({}, wanted, dataRows_ - 1);
        dataRows_ = wanted;
        for (auto& column : cells_)
            if (column.size() > static_cast<std::size_t>(wanted)) column.resize(static_cast<std::size_t>(wanted));
        endRemoveRows();
    } else if (wanted > dataRows_) {
        beginInsertRows({}, dataRows_, wanted - 1);
        dataRows_ = wanted;
        endInsertRows();
    }
}

void StringGridModel::emptyDataCells(int firstColumn, int lastColumn) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
        auto& column = cells_.at(static_cast<std::size_t>(c));
        column.clear();
        column.shrink_to_fit();
    }
    if (dataRows_ > 0) emit dataChanged(index(0, firstColumn), index(dataRows_ - 1, lastColumn));
}

void StringGridModel::fill(int gridRows, std::vector<std::vector<std::string>> columns) {
    beginResetModel();
    dataRows_ = std::max(gridRows - 1, 0);
    columns.resize(cells_.size());
    for (auto& column : columns)
        if (column.size() > static_cast<std::size_t>(dataRows_)) column.resize(static_cast<std::size_t>(dataRows_));
    cells_ = std::move(columns);
    endResetModel();
}

QString StringGridModel::cellText(int column, int gridRow) const {
    if (gridRow == 0) return headerData(column, Qt::Horizontal).toString();
    return data(index(gridRow - 1, column)).toString();
}
