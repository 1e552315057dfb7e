// How the index view answers a label typed in the search field: its definitions and the places
// that name it fill the references list, where a double-click opens them as any reference.
#include <algorithm>

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>

#include "index_view.h"
#include "present/label_text.h"

namespace present = tolvane::present;

const tolvane::index::LabelMap* IndexView::LabelMap() {
    if (!index_) return nullptr;
    if (!labels_) labels_ = std::make_shared<const present::IndexLabels>(index_);
    return &labels_->map;
}

void IndexView::ShowLabelPlaces(std::vector<present::Place> places) {
    pages->setCurrentIndex(0);
    // No family or name stands for a label: the lists keep none chosen.
    familyView->clearSelection();
    familyView->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    ShowFamily(-1);
    roleBox->setEnabled(false);  // its roles are a variable's
    // 作用 as wide as its words ("跳转（找不到）"), each measured once.
    std::vector<std::string_view> words;
    for (const present::Place& p : places)
        if (std::find(words.begin(), words.end(), present::PlaceRoleWord(p)) == words.end())
            words.push_back(present::PlaceRoleWord(p));
    placeModel_->fill(index_, std::move(places));
    const QFontMetrics metrics(placeView->font());
    QHeaderView* header = placeView->horizontalHeader();
    int width = header->sectionSize(PlaceModel::Role);
    for (std::string_view word : words)
        width = std::max(width, metrics.horizontalAdvance(QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()))) + 14);
    header->resizeSection(PlaceModel::Role, width);
}
