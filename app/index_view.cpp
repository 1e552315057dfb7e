#include "index_view.h"

#include "core/ascii.h"

#include <algorithm>
#include <climits>
#include <map>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTime>
#include <QTimer>
#include <QDir>
#include <QStandardPaths>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QAction>
#include <QFontMetrics>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "core/display_text.h"
#include "core/messages.h"
#include "dialogs.h"
#include "index_runner.h"
#include "launcher.h"
#include "platform/platform.h"
#include "eliding_label.h"
#include "column_widths.h"
#include "present/editor_command.h"
#include "present/index_captions.h"
#include "present/index_text.h"
#include "present/said_text.h"
#include "view_text.h"

namespace present = tolvane::present;
namespace captions = tolvane::present::captions;

namespace {

constexpr int kRowHeight = 18;

QString Caption(std::string_view s) { return Utf8(s); }

QTableView* MakeTable(QAbstractItemModel* model, const char* name, const QString& accessibleName,
                      std::initializer_list<int> widths, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setAccessibleName(accessibleName);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setWordWrap(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setAlternatingRowColors(true);
    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = view->horizontalHeader();
    header->setMinimumSectionSize(16);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setStretchLastSection(true);
    int column = 0;
    for (int width : widths) header->resizeSection(column++, width);
    return view;
}

QPushButton* MakeButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QString ProgramTitle() {
    QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() && !QCoreApplication::arguments().isEmpty())
        program = QCoreApplication::arguments().first();
    return ApplicationTitle(program);
}

}  // namespace

IndexView::IndexView(Dialogs& dialogs, std::function<std::string()> serverRoot, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      serverRoot_(std::move(serverRoot)),
      launcher_(std::make_unique<QtLauncher>()),
      runner_(new IndexRunner(this)),
      notesRunner_(new NotesRunner(this)),
      notes_(std::make_shared<const present::TeamNotes>()),
      familyModel_(new FamilyModel(this)),
      nameModel_(new NameModel(this)),
      placeModel_(new PlaceModel(this)),
      findingModel_(new FindingModel(this)),
      again_(new QTimer(this)) {
    again_->setSingleShot(true);
    again_->setInterval(1000);
    connect(again_, &QTimer::timeout, this, &IndexView::followChanges);
    std::vector<tolvane::Said> engineProblems;
    profiles_ = tolvane::index::Profiles::WithUserFile(engineProblems);
    std::vector<std::string> problems;
    for (const tolvane::Said& p : engineProblems) problems.push_back(present::SaidTextOfNative(p));
    std::string settingsError;
    settings_ = present::LoadSettings(present::SettingsFile(), &settingsError);
    if (!settingsError.empty()) problems.push_back(settingsError);
    BuildControls();
    QStringList lines;
    for (const std::string& p : problems) lines.append(Utf8(p));
    ShowText(summaryLabel, lines.join(QStringLiteral("；")));
    summaryLabel->setToolTip(lines.join(u'\n'));

    connect(runner_, &IndexRunner::progress, this, [this](qint64 done, qint64 total) {
        progressBar->setRange(0, static_cast<int>(std::min<qint64>(total, INT_MAX)));
        progressBar->setValue(static_cast<int>(std::min(done, total)));
    });
    connect(runner_, &IndexRunner::finished, this, [this](IndexPtr index, NotesPtr notes, LabelsPtr labels,
                                                          double seconds) {
        if (std::exchange(reindexing_, false)) {
            Reindexed(std::move(index), std::move(notes), std::move(labels));
            // A file held by an editor in the middle of a save is tried again a little later.
            if (index_ && present::HasUnreadableFile(*index_) && retries_ < 3) {
                ++retries_;
                again_->start();
            } else {
                retries_ = 0;
            }
        } else {
            ShowRunning(false);
            held_.reset();
            heldNotes_.reset();
            heldLabels_.reset();
            setIndex(std::move(index), seconds, std::move(notes), std::move(labels));
        }
        if (std::exchange(reindexAgain_, false)) followChanges();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) activated();
    });
    connect(notesRunner_, &NotesRunner::finished, this, &IndexView::NotesDone);
    connect(runner_, &IndexRunner::cancelled, this, [this] {
        if (reindexing_) told_.all = true;  // the paths it took are not followed
        reindexing_ = false;
        ShowRunning(false);
        if (std::exchange(reindexAgain_, false)) followChanges();
        if (!notAServer_)
            ShowText(summaryLabel, index_ ? QStringLiteral("已取消，仍是上一次的结果") : QStringLiteral("已取消"));
    });
    connect(runner_, &IndexRunner::failed, this, [this](const QString& message) {
        if (reindexing_) told_.all = true;
        reindexing_ = false;
        ShowRunning(false);
        if (std::exchange(reindexAgain_, false)) followChanges();
        ShowText(summaryLabel, QStringLiteral("索引失败：") + message);
    });
}

IndexView::~IndexView() = default;

void IndexView::BuildControls() {
    setObjectName(QStringLiteral("IndexView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);

    // The search field and its answer.
    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(Caption(captions::kSearch), this);
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("idx_search"));
    searchEdit->setAccessibleName(Caption(captions::kSearchName));
    searchEdit->setPlaceholderText(Caption(captions::kSearchHint));
    searchEdit->setClearButtonEnabled(true);
    searchEdit->setFixedWidth(150);
    searchLabel->setBuddy(searchEdit);
    answerLabel = new AnswerLabel(this);
    answerLabel->setObjectName(QStringLiteral("idx_answer"));
    answerLabel->setAccessibleName(Caption(captions::kAnswer));
    answerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    answerLabel->setMinimumWidth(1);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(searchEdit);
    searchRow->addWidget(answerLabel, 1);
    layout->addLayout(searchRow);

    // The engine, the run and the rest of the tab's commands.
    auto* runRow = new QHBoxLayout;
    auto* engineLabel = new QLabel(Caption(captions::kEngine), this);
    engineBox = new QComboBox(this);
    engineBox->setObjectName(QStringLiteral("idx_engine"));
    engineBox->setAccessibleName(Caption(captions::kEngine));
    // The first item finds the engine from the server's files; the profiles follow.
    const auto& all = profiles_.All();
    engineBox->addItem(Utf8(present::kAutoEngineLabel));
    engineBox->setItemData(0, Utf8(present::kAutoEngineHint), Qt::ToolTipRole);
    for (std::size_t i = 0; i < all.size(); ++i) {
        engineBox->addItem(Utf8(present::EngineLabel(all[i])));
        engineBox->setItemData(static_cast<int>(i + 1), Utf8(all[i].description), Qt::ToolTipRole);
    }
    SelectEngine(present::EngineFor(settings_, serverRoot_()));
    engineLabel->setBuddy(engineBox);
    refreshButton = MakeButton(Caption(captions::kRefresh), "idx_refresh", this);
    cancelButton = MakeButton(Caption(captions::kCancel), "idx_cancel", this);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("idx_progress"));
    progressBar->setAccessibleName(QStringLiteral("索引进度"));
    progressBar->setMaximumHeight(18);
    progressBar->setTextVisible(false);
    summaryLabel = new ElidingLabel(this);
    summaryLabel->setObjectName(QStringLiteral("idx_summary"));
    summaryLabel->setMinimumWidth(1);
    editorButton = MakeButton(Caption(captions::kEditor), "idx_editor", this);
    windowButton = MakeButton(Caption(captions::kOwnWindow), "idx_window", this);
    exportButton = MakeButton(Caption(captions::kExport), "idx_export", this);
    exportButton->setToolTip(Caption(captions::kExportHint));
    exportButton->setEnabled(false);
    exportButton->hide();  // shown in the index window
    runRow->addWidget(engineLabel);
    runRow->addWidget(engineBox);
    runRow->addWidget(refreshButton);
    runRow->addWidget(cancelButton);
    runRow->addWidget(progressBar, 1);
    runRow->addWidget(summaryLabel, 1);
    runRow->addWidget(exportButton);
    runRow->addWidget(editorButton);
    runRow->addWidget(windowButton);
    layout->addLayout(runRow);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("idx_pages"));
    pages->setDocumentMode(true);
    layout->addWidget(pages, 1);

    // Variables: families, names, places; free numbers below.
    auto* varPage = new QWidget;
    varPage->setObjectName(QStringLiteral("idx_varPage"));
    pages->addTab(varPage, Caption(captions::kVariablesPage));
    auto* varLayout = new QVBoxLayout(varPage);
    varLayout->setContentsMargins(0, 3, 0, 0);
    varLayout->setSpacing(3);
    splitter = new QSplitter(Qt::Horizontal, varPage);
    splitter->setObjectName(QStringLiteral("idx_splitter"));
    splitter->setChildrenCollapsible(false);
    familyView = MakeTable(familyModel_, "idx_families", Caption(captions::kFamilyList), {58, 34}, splitter);
    nameView = MakeTable(nameModel_, "idx_names", Caption(captions::kNameList), {86, 28, 28, 28}, splitter);
    // 取消预留 on a reserved number's context menu: its note goes, and the number is free again.
    nameView->setContextMenuPolicy(Qt::ActionsContextMenu);
    unreserveAction_ = new QAction(Caption(captions::kUnreserve), nameView);
    unreserveAction_->setObjectName(QStringLiteral("idx_unreserve"));
    unreserveAction_->setEnabled(false);
    nameView->addAction(unreserveAction_);
    auto* placeBox = new QWidget(splitter);
    auto* placeLayout = new QVBoxLayout(placeBox);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    placeLayout->setSpacing(2);
    auto* filterRow = new QHBoxLayout;
    auto* roleLabel = new QLabel(Caption(captions::kRole), placeBox);
    roleBox = new QComboBox(placeBox);
    roleBox->setObjectName(QStringLiteral("idx_role"));
    roleBox->setAccessibleName(Caption(captions::kRoleFilter));
    for (const std::string& word : present::RoleFilterWords()) roleBox->addItem(Utf8(word));
    roleLabel->setBuddy(roleBox);
    auto* hint = new QLabel(Caption(captions::kOpenHint), placeBox);
    hint->setEnabled(false);
    filterRow->addWidget(roleLabel);
    filterRow->addWidget(roleBox);
    filterRow->addStretch(1);
    filterRow->addWidget(hint);
    placeLayout->addLayout(filterRow);
    placeView = MakeTable(placeModel_, "idx_places", Caption(captions::kPlaceList), {170, 36, 130, 34}, placeBox);
    // The file name at the end of a long path matters most.
    placeView->setTextElideMode(Qt::ElideMiddle);
    new FileColumnFitter(placeView, PlaceModel::File, 170, 220);
    placeLayout->addWidget(placeView, 1);
    splitter->addWidget(familyView);
    splitter->addWidget(nameView);
    splitter->addWidget(placeBox);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 1);
    splitter->setSizes(kTabSplitterSizes);
    varLayout->addWidget(splitter, 1);

    auto* freeRow = new QHBoxLayout;
    freeEdit = new QLineEdit(varPage);
    freeEdit->setObjectName(QStringLiteral("idx_free"));
    freeEdit->setAccessibleName(Caption(captions::kFree));
    freeEdit->setReadOnly(true);
    copyButton = MakeButton(Caption(captions::kCopy), "idx_copy", varPage);
    copyButton->setToolTip(Caption(captions::kCopyHint));
    reserveButton = MakeButton(Caption(captions::kReserve), "idx_reserve", varPage);
    reserveButton->setToolTip(Caption(captions::kReserveHint));
    reserveButton->setEnabled(false);
    freeRow->addWidget(freeEdit, 1);
    freeRow->addWidget(copyButton);
    freeRow->addWidget(reserveButton);
    varLayout->addLayout(freeRow);
    warningLabel = new QLabel(varPage);
    warningLabel->setObjectName(QStringLiteral("idx_warning"));
    warningLabel->setWordWrap(true);
    QPalette warn = warningLabel->palette();
    warn.setColor(QPalette::WindowText, QColor(192, 0, 0));
    warningLabel->setPalette(warn);
    warningLabel->hide();
    varLayout->addWidget(warningLabel);

    // Findings: a kind to show, a part of the file or text, sorted by any column.
    findingPage = new QWidget;
    findingPage->setObjectName(QStringLiteral("idx_findingPage"));
    auto* findingLayout = new QVBoxLayout(findingPage);
    findingLayout->setContentsMargins(0, 3, 0, 0);
    findingLayout->setSpacing(3);
    auto* findingRow = new QHBoxLayout;
    auto* kindLabel = new QLabel(Caption(captions::kKind), findingPage);
    kindBox = new QComboBox(findingPage);
    kindBox->setObjectName(QStringLiteral("idx_kind"));
    kindBox->setAccessibleName(Caption(captions::kKindFilter));
    kindBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    kindLabel->setBuddy(kindBox);
    findingFilter = new QLineEdit(findingPage);
    findingFilter->setObjectName(QStringLiteral("idx_findingFilter"));
    findingFilter->setAccessibleName(Caption(captions::kFindingFilter));
    findingFilter->setPlaceholderText(Caption(captions::kFindingFilter));
    findingFilter->setClearButtonEnabled(true);
    findingCounts = new QLabel(findingPage);
    findingCounts->setObjectName(QStringLiteral("idx_findingCounts"));
    referencesButton = MakeButton(Caption(captions::kShowReferences), "idx_references", findingPage);
    referencesButton->setEnabled(false);
    findingRow->addWidget(kindLabel);
    findingRow->addWidget(kindBox);
    findingRow->addWidget(findingFilter, 1);
    findingRow->addWidget(findingCounts);
    findingRow->addWidget(referencesButton);
    findingLayout->addLayout(findingRow);
    findingView = MakeTable(findingModel_, "idx_findings", Caption(captions::kFindingList), {80, 190, 38}, findingPage);
    new FileColumnFitter(findingView, FindingModel::File, 190, 260);
    findingView->setTextElideMode(Qt::ElideMiddle);
    findingView->setSortingEnabled(true);
    findingView->horizontalHeader()->setSectionsClickable(true);
    findingView->horizontalHeader()->setSortIndicatorShown(false);
    // 查看引用 on the context menu too.
    findingView->setContextMenuPolicy(Qt::ActionsContextMenu);
    referencesAction_ = new QAction(Caption(captions::kShowReferences), findingView);
    referencesAction_->setEnabled(false);
    findingView->addAction(referencesAction_);
    // and the script at the finding's line, as a double-click opens it.
    openFindingAction_ = new QAction(Caption(captions::kOpenScript), findingView);
    openFindingAction_->setObjectName(QStringLiteral("idx_open_finding"));
    openFindingAction_->setEnabled(false);
    findingView->addAction(openFindingAction_);
    findingLayout->addWidget(findingView, 1);
    pages->addTab(findingPage, Caption(captions::kFindingsPage));

    ShowRunning(false);
    copyButton->setEnabled(false);

    connect(searchEdit, &QLineEdit::returnPressed, this, &IndexView::search);
    connect(engineBox, &QComboBox::activated, this, &IndexView::EngineChosen);
    connect(refreshButton, &QPushButton::clicked, this, &IndexView::refresh);
    connect(cancelButton, &QPushButton::clicked, this, &IndexView::cancel);
    connect(editorButton, &QPushButton::clicked, this, &IndexView::editEditorCommand);
    connect(exportButton, &QPushButton::clicked, this, &IndexView::exportList);
    connect(windowButton, &QPushButton::clicked, this, &IndexView::windowButtonClicked);
    // In the tab, an answer too long for its line is read in the index window.
    connect(answerLabel, &AnswerLabel::clickedWhileCut, this, [this] {
        if (windowButton->text() == Caption(captions::kOwnWindow)) emit windowButtonClicked();
    });
    connect(familyView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { ShowFamily(current.row()); });
    connect(nameView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { ShowName(current.row()); });
    connect(roleBox, &QComboBox::currentIndexChanged, this, [this] { ShowPlaces(); });
    connect(placeView, &QTableView::activated, this, &IndexView::openPlace);
    connect(findingView, &QTableView::activated, this, &IndexView::openFinding);
    connect(findingView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this] { findingView->horizontalHeader()->setSortIndicatorShown(true); });
    connect(kindBox, &QComboBox::currentIndexChanged, this, [this] { FilterFindings(); });
    connect(findingView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        const tolvane::index::Finding* f = findingModel_->row(i.row());
        const bool variable = f && !present::FindingVariable(*f).empty();
        referencesButton->setEnabled(variable);
        referencesAction_->setEnabled(variable);
        openFindingAction_->setEnabled(f && f->file);
    });
    connect(openFindingAction_, &QAction::triggered, this, [this] { openFinding(findingView->currentIndex()); });
    connect(referencesButton, &QPushButton::clicked, this, &IndexView::showFindingReferences);
    connect(referencesAction_, &QAction::triggered, this, &IndexView::showFindingReferences);
    connect(findingModel_, &QAbstractItemModel::modelReset, this, [this] {
        referencesButton->setEnabled(false);
        referencesAction_->setEnabled(false);
        openFindingAction_->setEnabled(false);
    });
    connect(findingFilter, &QLineEdit::textChanged, this, [this] { FilterFindings(); });
    // Notes: the 备注 column is edited in place; 申请编号 reserves a number.
    nameView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    connect(nameModel_, &NameModel::noteEdited, this, &IndexView::setNote);
    connect(nameView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        const present::NameRow* n = nameModel_->row(i.row());
        unreserveAction_->setEnabled(n && n->reserved);
    });
    connect(nameModel_, &QAbstractItemModel::modelReset, this, [this] { unreserveAction_->setEnabled(false); });
    connect(unreserveAction_, &QAction::triggered, this, [this] {
        const present::NameRow* n = nameModel_->row(nameView->currentIndex().row());
        if (n && n->reserved && !notesRunner_->busy()) setNote(Utf8(n->name), QString());
    });
    connect(reserveButton, &QPushButton::clicked, this, &IndexView::reserve);
    connect(copyButton, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(copyButton->property("ranges").toString());
    });
}

const tolvane::index::Profile& IndexView::engine() const {
    if (index_ && index_->profile) return *index_->profile;
    if (index_)
        if (const auto* p = profiles_.Find(index_->engine)) return *p;
    const int item = engineBox->currentIndex() - 1;
    if (item >= 0 && item < static_cast<int>(profiles_.All().size()))
        return profiles_.All()[static_cast<std::size_t>(item)];
    return profiles_.Default();
}

void IndexView::SelectEngine(const std::string& choice) {
    int item = 0;  // auto, also for a profile no longer there
    const auto& all = profiles_.All();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (tolvane::EqualsIgnoringAsciiCase(all[i].name, choice)) item = static_cast<int>(i + 1);
    QSignalBlocker quiet(engineBox);
    engineBox->setCurrentIndex(item);
}

void IndexView::setLauncher(std::unique_ptr<Launcher> launcher) { launcher_ = std::move(launcher); }

void IndexView::refresh() {
    const std::string root = serverRoot_();
    // A folder that is not a server's has nothing to index; the index of another folder shown
    // until now would answer for the wrong server.
    notAServer_ = false;
    if (const auto problem = tolvane::index::CheckServerFolder(root)) {
        notAServer_ = true;
        runner_->cancel();
        ClearIndex();
        ShowText(summaryLabel, QStringLiteral("无法建立索引：") + Utf8(present::NotAServerFolderText(*problem)) + QStringLiteral("。"));
        summaryLabel->setToolTip(summaryLabel->text());
        return;
    }
    // The folder's own choice, which may differ from the last folder's.
    SelectEngine(present::EngineFor(settings_, root));
    const int item = engineBox->currentIndex() - 1;
    reindexing_ = reindexAgain_ = false;
    if (item < 0) runner_->startFindingEngine(root, profiles_);
    else runner_->start(root, profiles_.All()[static_cast<std::size_t>(item)]);
    ShowRunning(true);
}

void IndexView::ClearIndex() {
    index_.reset();
    labels_.reset();
    held_.reset();
    heldNotes_.reset();
    heldLabels_.reset();
    notes_ = std::make_shared<const present::TeamNotes>();
    nameModel_->setNotes(&notes_->notes);
    watcher_.reset();
    watched_.clear();
    watchedReal_.clear();
    nameModel_->clear();
    placeModel_->clear();
    familyModel_->fill(nullptr, engine());
    findingModel_->fill(nullptr);
    ShowFindingKinds();
    pages->setTabText(1, Caption(captions::kFindingsPage));
    freeEdit->clear();
    copyButton->setEnabled(false);
    reserveButton->setEnabled(false);
    exportButton->setEnabled(false);
    ShowWarning({});
    if (!answered_.isEmpty()) search();
}

void IndexView::cancel() {
    if (!runner_->running()) return;
    runner_->cancel();
    cancelButton->setEnabled(false);
}

void IndexView::ShowRunning(bool running) {
    progressBar->setVisible(running);
    cancelButton->setVisible(running);
    cancelButton->setEnabled(running);
    summaryLabel->setVisible(!running);
    if (running) progressBar->setRange(0, 0);
}

void IndexView::setIndex(IndexPtr index, double seconds, NotesPtr notes, LabelsPtr labels) {
    // Keep the family and name in view when the new index still has them.
    std::string family, name;
    if (const auto* f = familyModel_->row(familyView->currentIndex().row())) family = f->family;
    if (const auto* n = nameModel_->row(nameView->currentIndex().row())) name = n->name;

    index_ = std::move(index);
    labels_ = labels && labels->index == index_ ? std::move(labels) : nullptr;
    // The team's notes of the server indexed, read with it, unless those shown are newer.
    if (!TakeNotes(std::move(notes)) && index_ && notes_->serverRoot != index_->serverRoot) {
        present::TeamNotes unknown;  // none were read: nothing may look free on their account
        unknown.serverRoot = index_->serverRoot;
        unknown.error = tolvane::Said::Plain("备注文件还没有读取");
        notes_ = std::make_shared<const present::TeamNotes>(std::move(unknown));
        nameModel_->setNotes(&notes_->notes);
    }
    nameModel_->clear();
    placeModel_->clear();
    familyModel_->fill(index_, engine());
    FitColumns(familyView, {FamilyModel::Used}, FamilyModel::Family, 160);
    findingModel_->fill(index_);
    ShowFindingKinds();
    exportButton->setEnabled(index_ != nullptr);
    WatchServer();
    pages->setTabText(1, QStringLiteral("问题（%1）").arg(index_->findings.size()));
    ShowText(summaryLabel, Utf8(present::IndexSummaryText(*index_, seconds)));
    summaryLabel->setToolTip(QString());

    const int row = familyModel_->rowOf(family);
    familyView->setCurrentIndex(familyModel_->index(row >= 0 ? row : 0, 0));
    const int nameRow = nameModel_->rowOf(name);
    if (nameRow >= 0) nameView->setCurrentIndex(nameModel_->index(nameRow, 0));
    // The name asked last is answered again by the new index.
    if (!answered_.isEmpty()) search();
    emit indexReplaced();
}

void IndexView::search() {
    const QString typed = searchEdit->text();
    // The family chosen in the list, or the one chosen before a search by part of a name
    // emptied the list's choice: a bare number is of that family still.
    const present::FamilyRow* chosen = familyModel_->row(familyView->currentIndex().row());
    if (chosen) lastFamily_ = chosen->family;
    const present::SearchAnswer a =
        present::Search(index_.get(), profiles_, engine(), typed.toStdString(), chosen ? chosen->family : lastFamily_,
                        notes_.get(), present::IsLabelName(typed.toStdString()) ? LabelMap() : nullptr);
    answered_ = a.kind == present::SearchAnswer::Kind::Empty ? QString() : typed;
    const QString text = Utf8(tolvane::MarkControls(a.text, tolvane::kReplacementCharacter));
    answerLabel->setAnswer(text);
    // A screen reader reads the answer itself.
    answerLabel->setAccessibleName(text.isEmpty() ? Caption(captions::kAnswer) : text);
    QPalette pal = answerLabel->palette();
    using Kind = present::SearchAnswer::Kind;
    const bool bad = a.kind == Kind::OutOfRange || a.kind == Kind::NotInEngine || a.kind == Kind::NotAName ||
                     a.kind == Kind::NoLabel;
    // Green only for an answer that is certain; an uncertain "unused" is a warning.
    pal.setColor(QPalette::WindowText, a.kind == Kind::Unused && a.certain && !a.reserved ? QColor(0, 128, 0)
                                       : a.kind == Kind::Unused           ? QColor(176, 96, 0)
                                       : bad                              ? QColor(192, 0, 0)
                                                                          : palette().color(QPalette::WindowText));
    answerLabel->setPalette(pal);
    if (a.kind == Kind::Matches && index_) {
        // The names that hold what was typed, to choose from.
        pages->setCurrentIndex(0);
        familyView->clearSelection();
        familyView->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        nameModel_->fill(index_, present::NamesContaining(*index_, typed.toStdString()));
        FitColumns(nameView, {NameModel::Reads, NameModel::Writes, NameModel::Places}, NameModel::Name, 240);
        placeModel_->clear();
        if (nameModel_->rowCount() == 1) nameView->setCurrentIndex(nameModel_->index(0, 0));
        return;
    }
    if ((a.kind == Kind::Label || a.kind == Kind::NoLabel) && index_) {
        ShowLabelPlaces(a.places);
        return;
    }
    if (!index_ || a.family.empty()) return;
    pages->setCurrentIndex(0);

    const int row = familyModel_->rowOf(a.family);
    if (row < 0) return;
    if (familyView->currentIndex().row() != row) familyView->setCurrentIndex(familyModel_->index(row, 0));
    // A reserved number unused by the scripts has its row too.
    const std::string& shownName = a.name.empty() ? a.noted : a.name;
    const int nameRow = shownName.empty() ? -1 : nameModel_->rowOf(shownName);
    if (nameRow >= 0) {
        nameView->setCurrentIndex(nameModel_->index(nameRow, 0));
        nameView->scrollTo(nameModel_->index(nameRow, 0));
    } else {
        nameView->clearSelection();
        nameView->setCurrentIndex({});
    }
}

void IndexView::showName(const QString& name) {
    searchEdit->setText(name);
    search();
    pages->setCurrentIndex(0);  // the name's references
}

void IndexView::focusSearch() {
    searchEdit->setFocus(Qt::ShortcutFocusReason);
    searchEdit->selectAll();
}

void IndexView::ShowFamily(int row) {
    const present::FamilyRow* f = familyModel_->row(row);
    placeModel_->clear();
    if (!f || !index_) {
        nameModel_->clear();
        freeEdit->clear();
        copyButton->setEnabled(false);
        reserveButton->setEnabled(false);
        ShowWarning({});
        return;
    }
    nameModel_->fill(index_, f->family);
    FitColumns(nameView, {NameModel::Reads, NameModel::Writes, NameModel::Places}, NameModel::Name, 240);
    roleBox->setEnabled(f->family != present::kTriggerFamily);
    ShowFree();
}

void IndexView::ShowName(int) { ShowPlaces(); }

void IndexView::ShowPlaces() {
    const present::NameRow* n = nameModel_->row(nameView->currentIndex().row());
    if (!n || !index_) {
        placeModel_->clear();
        return;
    }
    if (n->variable) {
        const auto filter = static_cast<present::RoleFilter>(std::max(0, roleBox->currentIndex()));
        placeModel_->fill(index_, present::PlacesOf(*index_, *n->variable, filter));
    } else if (n->reserved) {
        placeModel_->clear();  // a reservation no script uses yet
    } else {
        placeModel_->fill(index_, present::PlacesOfTrigger(*index_, n->trigger));
    }
}

void IndexView::FilterFindings() {
    present::FindingFilter filter;
    const QVariant kind = kindBox->currentData();
    if (kind.isValid()) filter.kinds.push_back(static_cast<tolvane::index::FindingKind>(kind.toInt()));
    filter.text = findingFilter->text().toStdString();
    findingModel_->setFilter(std::move(filter));
}

// The kinds the index has, each with its count.
void IndexView::ShowFindingKinds() {
    const QVariant was = kindBox->currentData();
    QSignalBlocker block(kindBox);
    kindBox->clear();
    const std::size_t all = index_ ? index_->findings.size() : 0;
    kindBox->addItem(QStringLiteral("全部 %1").arg(all));
    std::map<int, std::size_t> counts;
    if (index_)
        for (const tolvane::index::Finding& f : index_->findings) ++counts[static_cast<int>(f.kind)];
    for (const auto& [kind, n] : counts)
        kindBox->addItem(Utf8(present::FindingWord(static_cast<tolvane::index::FindingKind>(kind))) +
                             QStringLiteral(" %1").arg(n),
                         kind);
    const int again = was.isValid() ? kindBox->findData(was) : 0;
    kindBox->setCurrentIndex(std::max(0, again));
    findingCounts->setText(index_ ? Utf8(present::FindingCountsText(*index_)) : QString());
    FilterFindings();
}

void IndexView::ShowFree() {
    const present::FamilyRow* f = familyModel_->row(familyView->currentIndex().row());
    if (!f || !index_) {
        ShowWarning({});
        return;
    }
    const present::FreeNumbersText free = present::FreeNumbersOf(*index_, engine(), f->family, notes_.get());
    freeEdit->setText(Utf8(free.text));
    freeEdit->setCursorPosition(0);
    freeEdit->setToolTip(Utf8(free.text));
    freeEdit->setAccessibleDescription(Utf8(free.text));
    copyButton->setProperty("ranges", Utf8(free.ranges));
    copyButton->setEnabled(!free.ranges.empty());
    // One reservation at a time, and none while a note is on its way to the file.
    reserveButton->setEnabled(!free.ranges.empty() && present::Reservable(f->family) && !notesRunner_->busy());
    ShowWarning(free.warning);
}

void IndexView::ShowWarning(const std::string& freeWarning) {
    const std::string notes = index_ ? present::NotesWarningText(*notes_) : std::string();
    QString text = Utf8(notes);
    if (!notes.empty() && !freeWarning.empty()) text += u'\n';
    text += Utf8(freeWarning);
    ShowText(warningLabel, text);
    // Every line that does not count, when there are more than the warning names.
    QStringList problems;
    if (index_)
        for (const tolvane::Said& p : notes_->problems) problems.append(Utf8(present::SaidText(p)));
    warningLabel->setToolTip(problems.join(u'\n'));
    warningLabel->setVisible(!text.isEmpty());
}

void IndexView::EngineChosen(int item) {
    if (item < 0 || item > static_cast<int>(profiles_.All().size())) return;
    // Kept for this server folder; the others keep theirs.
    const std::string choice =
        item == 0 ? std::string(present::kAutoEngineChoice) : profiles_.All()[static_cast<std::size_t>(item - 1)].name;
    present::SetEngineFor(settings_, serverRoot_(), choice);
    SaveSettings();
    if (index_ || runner_->running()) refresh();
}

void IndexView::openPlace(const QModelIndex& index) {
    const present::Place* p = placeModel_->row(index.row());
    if (p && placeModel_->varIndex()) Open(p->file, p->line, p->column);
}

void IndexView::showFindingReferences() {
    const tolvane::index::Finding* f = findingModel_->row(findingView->currentIndex().row());
    if (!f) return;
    const std::string name = present::FindingVariable(*f);
    if (!name.empty()) showName(Utf8(name));
}

void IndexView::setWindowPlace(const present::WindowPlace& place) {
    settings_.indexWindow = place;
    SaveSettings();
}

void IndexView::openFinding(const QModelIndex& index) {
    const tolvane::index::Finding* f = findingModel_->row(index.row());
    if (f && f->file) Open(*f->file, std::max<std::uint32_t>(f->line, 1), 1);
}

void IndexView::Open(std::uint32_t file, std::uint32_t line, std::uint32_t column) {
    if (!index_ || file >= index_->files.size()) return;
    tolvane::platform::FileSystem fs;
    const QString path = QFile::decodeName(QByteArray::fromStdString(fs.NativePath(index_->FilePath(file))));
    const present::EditorCommand command =
        present::MakeEditorCommand(settings_.editor, path.toStdString(), line, column);
    if (!command.useTemplate) {
        if (!launcher_->openUrl(QUrl::fromLocalFile(path)))
            ShowError(QStringLiteral("无法用系统默认的程序打开“%1”。").arg(path));
        return;
    }
    if (!command.error.empty()) {
        ShowError(Utf8(command.error) + QStringLiteral("。"));
        return;
    }
    QStringList arguments;
    for (std::size_t i = 1; i < command.argv.size(); ++i) arguments.append(Utf8(command.argv[i]));
    const QString program = Utf8(command.argv.front());
    if (!launcher_->startDetached(program, arguments))
        ShowError(QStringLiteral("无法启动编辑器“%1”。请点“编辑器…”检查命令。").arg(program));
}

void IndexView::editEditorCommand() {
    const auto answer = dialogs_.askEditorCommand(this, Utf8(settings_.editor));
    if (!answer) return;
    settings_.editor = answer->toStdString();
    SaveSettings();
}

void IndexView::SaveSettings() {
    std::string error;
    if (!present::SaveSettings(present::SettingsFile(), settings_, &error))
        ShowError(QStringLiteral("设置无法保存：") + Utf8(error));
}

void IndexView::ShowError(const QString& text) { dialogs_.showError(this, ProgramTitle(), text); }
