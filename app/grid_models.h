// The cells of the window's two tables. A table counts its rows like a string grid: row 0 is
// the header row (the view's horizontal header), so the grid has one row more than the model.
// Cells hold script bytes and are decoded only when shown.
#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    StringGridModel(int columns, int gridRows, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setHeader(int column, const QString& text);

    int gridRowCount() const { return dataRows_ + 1; }
    // Rows beyond the new count disappear; new rows start empty. The header row always stays.
    void setGridRowCount(int rows);
    // Sets every cell below the header of columns first..last to the empty string.
    void emptyDataCells(int firstColumn, int lastColumn);
    // Sets the row count and writes each column's entries from row 1 down, in one step.
    // Columns left out, or shorter than the table, are empty below their entries.
    void fill(int gridRows, std::vector<std::vector<std::string>> columns);

    // Cell text by grid position (row 0 is the header).
    QString cellText(int column, int gridRow) const;

private:
    std::vector<QString> headers_;
    std::vector<std::vector<std::string>> cells_;  // per column, from row 1 down
    int dataRows_;
};

// RzVarTabel: one column per variable family.
class VarTableModel final : public StringGridModel {
    Q_OBJECT
public:
    enum Column { S, N, M, D, I, P, G, A, Human, Guild, Global, Logic, ColumnCount };
    explicit VarTableModel(QObject* parent) : StringGridModel(ColumnCount, 2, parent) {}
};

// RzStdMod31: the item-trigger label lines.
class StdModeModel final : public StringGridModel {
    Q_OBJECT
public:
    enum Column { Label, ColumnCount };
    explicit StdModeModel(QObject* parent) : StringGridModel(ColumnCount, 5, parent) {}
};
