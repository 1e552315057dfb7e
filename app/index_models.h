// The tables of the variable index tab. Each keeps the index it shows alive and builds its
// texts only for the rows the view asks for, so that a name with 100,000 references fills at
// once.
#pragma once

#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "index/var_index.h"
#include "present/index_text.h"
#include "present/label_text.h"

using IndexPtr = std::shared_ptr<const tolvane::index::VarIndex>;
using NotesPtr = std::shared_ptr<const tolvane::present::TeamNotes>;
using LabelsPtr = std::shared_ptr<const tolvane::present::IndexLabels>;

// Shared by the tables: column headers and the decoded file names of the index.
class IndexTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    IndexTableModel(QStringList headers, QObject* parent);
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    // A file of the index as the user reads it (below the server folder).
    QString fileName(std::uint32_t file) const;
    void setIndex(IndexPtr index);
    IndexPtr index_;

private:
    QStringList headers_;
    mutable std::vector<QString> fileNames_;  // decoded on first use
};

// The families and how many names of each the scripts use.
class FamilyModel final : public IndexTableModel {
    Q_OBJECT
public:
    enum Column { Family, Used, ColumnCount };
    explicit FamilyModel(QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void fill(IndexPtr index, const tolvane::index::Profile& engine);
    const tolvane::present::FamilyRow* row(int r) const;
    int rowOf(const std::string& family) const;  // -1 when not listed

private:
    std::vector<tolvane::present::FamilyRow> rows_;
};

// The used names of one family.
class NameModel final : public IndexTableModel {
    Q_OBJECT
public:
    enum Column { Name, Reads, Writes, Places, Note, ColumnCount };
    explicit NameModel(QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The 备注 column is edited in place; an edit asks for the note to be written.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // The notes the 备注 column shows (the view keeps them). A family's reserved numbers are
    // rows of their own: true when the rows changed with the notes (the selection is gone).
    bool setNotes(const tolvane::index::Notes* notes);
    // False while a note is being written: the 备注 column cannot be edited meanwhile.
    void setNotesEditable(bool editable) { notesEditable_ = editable; }

    void fill(IndexPtr index, const std::string& family);
    // Rows chosen elsewhere: the named variables that match a part of a name.
    void fill(IndexPtr index, std::vector<tolvane::present::NameRow> rows);
    void clear();
    const tolvane::present::NameRow* row(int r) const;
    int rowOf(const std::string& name) const;  // -1 when not listed
    const std::vector<tolvane::present::NameRow>& rows() const { return rows_; }

signals:
    void noteEdited(const QString& name, const QString& text);

private:
    std::vector<tolvane::present::NameRow> rows_;
    std::string family_;  // the rows are the family's (with its reservations); "": chosen elsewhere
    const tolvane::index::Notes* notes_ = nullptr;
    bool notesEditable_ = true;
};

// Where one name is used: file, line, role and the line's text.
class PlaceModel final : public IndexTableModel {
    Q_OBJECT
public:
    enum Column { File, Line, Label, Role, Text, ColumnCount };
    explicit PlaceModel(QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void fill(IndexPtr index, std::vector<tolvane::present::Place> places);
    void clear();
    const tolvane::present::Place* row(int r) const;
    const tolvane::index::VarIndex* varIndex() const { return index_.get(); }

private:
    std::vector<tolvane::present::Place> rows_;
};

// The findings: kind, file, line and what is wrong.
class FindingModel final : public IndexTableModel {
    Q_OBJECT
public:
    enum Column { Kind, File, Line, Text, ColumnCount };
    explicit FindingModel(QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void fill(IndexPtr index);
    const tolvane::index::Finding* row(int r) const;
    const tolvane::index::VarIndex* varIndex() const { return index_.get(); }
    // The findings shown: those that pass `filter`, in the order of the last sort.
    void setFilter(tolvane::present::FindingFilter filter);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The findings shown, as places in VarIndex::findings.
    const std::vector<std::uint32_t>& rows() const { return rows_; }

private:
    void Rows();
    tolvane::present::FindingFilter filter_;
    tolvane::present::FindingColumn column_ = tolvane::present::FindingColumn::File;
    bool ascending_ = true;
    bool sorted_ = false;  // until a sort, file and line order
    std::vector<std::uint32_t> rows_;
};
