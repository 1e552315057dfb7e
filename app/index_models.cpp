#include "index_models.h"

#include <algorithm>

#include "core/display_text.h"
#include "platform/platform.h"
#include "present/index_captions.h"

namespace present = tolvane::present;

namespace {

// Every cell shows text of scripts and file names: a control character in it shows as "�".
QString CellText(std::string_view s) {
    const std::string shown = tolvane::MarkControls(s, tolvane::kReplacementCharacter);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

template <std::size_t N>
QStringList Headers(const std::array<std::string_view, N>& captions) {
    QStringList out;
    for (std::string_view c : captions) out.append(QString::fromUtf8(c.data(), static_cast<qsizetype>(c.size())));
    return out;
}

bool Valid(const QAbstractItemModel& model, const QModelIndex& index) {
    return index.isValid() && !index.parent().isValid() && index.row() < model.rowCount() &&
           index.column() < model.columnCount();
}

}  // namespace

IndexTableModel::IndexTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

int IndexTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant IndexTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return {};
    return headers_[section];
}

QString IndexTableModel::fileName(std::uint32_t file) const {
    if (!index_ || file >= index_->files.size()) return {};
    if (fileNames_.size() != index_->files.size()) fileNames_.assign(index_->files.size(), QString());
    QString& name = fileNames_[file];
    if (name.isNull()) name = CellText(present::ShownPath(index_->files[file].relative));
    return name;
}

void IndexTableModel::setIndex(IndexPtr index) {
    if (index != index_) fileNames_.clear();
    index_ = std::move(index);
}

// ---- families ----

FamilyModel::FamilyModel(QObject* parent)
    : IndexTableModel(Headers(present::captions::kFamilyColumns), parent) {}

int FamilyModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FamilyModel::data(const QModelIndex& index, int role) const {
    if (!Valid(*this, index)) return {};
    const present::FamilyRow& r = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        if (index.column() == Family) return CellText(r.label);
        return static_cast<qulonglong>(r.used);
    }
    if (role == Qt::TextAlignmentRole && index.column() == Used)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && !r.inEngine)
        return QStringLiteral("所选引擎没有 %1 变量").arg(CellText(r.family));
    return {};
}

void FamilyModel::fill(IndexPtr index, const tolvane::index::Profile& engine) {
    beginResetModel();
    rows_ = index ? present::Families(*index, engine) : std::vector<present::FamilyRow>{};
    setIndex(std::move(index));
    endResetModel();
}

const present::FamilyRow* FamilyModel::row(int r) const {
    return r >= 0 && r < rowCount() ? &rows_[static_cast<std::size_t>(r)] : nullptr;
}

int FamilyModel::rowOf(const std::string& family) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].family == family) return static_cast<int>(i);
    return -1;
}

// ---- names ----

NameModel::NameModel(QObject* parent)
    : IndexTableModel(Headers(present::captions::kNameColumns), parent) {}

int NameModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NameModel::data(const QModelIndex& index, int role) const {
    if (!Valid(*this, index)) return {};
    const present::NameRow& r = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case Name: return CellText(r.name);
            case Reads: return r.variable ? QVariant(r.reads) : QVariant();
            case Writes: return r.variable ? QVariant(r.writes) : QVariant();
            case Places: return r.reserved ? QVariant(CellText(present::PlacesCellText(r))) : QVariant(r.places);
        }
    }
    if ((role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) && index.column() == Note) {
        const tolvane::index::Notes::Entry* note = notes_ ? notes_->Find(r.name) : nullptr;
        return note ? CellText(note->text) : QString();
    }
    if (role == Qt::ToolTipRole && index.column() == Name) return CellText(r.name);  // when cut short
    if (role == Qt::TextAlignmentRole && index.column() != Name && index.column() != Note)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void NameModel::fill(IndexPtr index, const std::string& family) {
    beginResetModel();
    rows_ = index ? present::NamesOf(*index, family, notes_) : std::vector<present::NameRow>{};
    family_ = family;
    setIndex(std::move(index));
    endResetModel();
}

void NameModel::fill(IndexPtr index, std::vector<present::NameRow> rows) {
    beginResetModel();
    rows_ = index ? std::move(rows) : std::vector<present::NameRow>{};
    family_.clear();
    setIndex(std::move(index));
    endResetModel();
}

void NameModel::clear() { fill(nullptr, std::string()); }

Qt::ItemFlags NameModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Note && notesEditable_) f |= Qt::ItemIsEditable;
    return f;
}

bool NameModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !Valid(*this, index) || index.column() != Note || !notesEditable_) return false;
    emit noteEdited(CellText(rows_[static_cast<std::size_t>(index.row())].name), value.toString());
    return true;
}

bool NameModel::setNotes(const tolvane::index::Notes* notes) {
    notes_ = notes;
    if (index_ && !family_.empty()) {
        std::vector<present::NameRow> rows = present::NamesOf(*index_, family_, notes_);
        const bool same = rows.size() == rows_.size() &&
                          std::equal(rows.begin(), rows.end(), rows_.begin(), [](const auto& a, const auto& b) { return a.name == b.name; });
        if (!same) {
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
            return true;
        }
    }
    if (!rows_.empty()) emit dataChanged(this->index(0, Note), this->index(static_cast<int>(rows_.size()) - 1, Note));
    return false;
}

const present::NameRow* NameModel::row(int r) const {
    return r >= 0 && r < rowCount() ? &rows_[static_cast<std::size_t>(r)] : nullptr;
}

int NameModel::rowOf(const std::string& name) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].name == name) return static_cast<int>(i);
    return -1;
}

// ---- places ----

PlaceModel::PlaceModel(QObject* parent)
    : IndexTableModel(Headers(present::captions::kPlaceColumns), parent) {}

int PlaceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PlaceModel::data(const QModelIndex& index, int role) const {
    if (!Valid(*this, index)) return {};
    const present::Place& p = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case File: return fileName(p.file);
            case Line: return p.line;
            case Label: return CellText(present::PlaceLabel(*index_, p));
            case Role: return CellText(present::PlaceRoleWord(p));
            case Text: return CellText(present::PlaceText(*index_, p));
        }
    }
    if (role == Qt::ToolTipRole && index.column() == File)
        return CellText(tolvane::platform::DecodeFileName(index_->files[p.file].relative));
    if (role == Qt::TextAlignmentRole && index.column() == Line)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void PlaceModel::fill(IndexPtr index, std::vector<present::Place> places) {
    beginResetModel();
    rows_ = std::move(places);
    setIndex(std::move(index));
    endResetModel();
}

void PlaceModel::clear() { fill(nullptr, {}); }

const present::Place* PlaceModel::row(int r) const {
    return r >= 0 && r < rowCount() ? &rows_[static_cast<std::size_t>(r)] : nullptr;
}

// ---- findings ----

FindingModel::FindingModel(QObject* parent)
    : IndexTableModel(Headers(present::captions::kFindingColumns), parent) {}

int FindingModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !index_ ? 0 : static_cast<int>(rows_.size());
}

QVariant FindingModel::data(const QModelIndex& index, int role) const {
    if (!Valid(*this, index)) return {};
    const tolvane::index::Finding& f = index_->findings[rows_[static_cast<std::size_t>(index.row())]];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case Kind: return CellText(present::FindingWord(f.kind));
            case File: return CellText(present::ShownPath(index_->PathOf(f)));
            case Line: return f.line ? QVariant(f.line) : QVariant();
            case Text: return CellText(present::FindingText(f, index_->engine));
        }
    }
    if (role == Qt::ToolTipRole && index.column() == Text) return CellText(present::FindingText(f, index_->engine));
    if (role == Qt::TextAlignmentRole && index.column() == Line)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void FindingModel::fill(IndexPtr index) {
    beginResetModel();
    setIndex(std::move(index));
    Rows();
    endResetModel();
}

const tolvane::index::Finding* FindingModel::row(int r) const {
    return r >= 0 && r < rowCount() ? &index_->findings[rows_[static_cast<std::size_t>(r)]] : nullptr;
}

void FindingModel::setFilter(present::FindingFilter filter) {
    beginResetModel();
    filter_ = std::move(filter);
    Rows();
    endResetModel();
}

void FindingModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount) return;
    beginResetModel();
    column_ = static_cast<present::FindingColumn>(column);
    ascending_ = order == Qt::AscendingOrder;
    sorted_ = true;
    Rows();
    endResetModel();
}

void FindingModel::Rows() {
    rows_.clear();
    if (!index_) return;
    // Unsorted, the index's own order (file and line) stands.
    rows_ = present::FindingRows(*index_, index_->engine, filter_, sorted_ ? column_ : present::FindingColumn::File,
                                 sorted_ ? ascending_ : true);
    if (!sorted_) std::sort(rows_.begin(), rows_.end());
}
