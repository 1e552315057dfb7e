#include "form1.h"

#include <utility>
#include <vector>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/messages.h"
#include "grid_view.h"
#include "index_runner.h"
#include "index_view.h"
#include "index_window.h"
#include "launcher.h"
#include "platform/platform.h"
#include "present/index_captions.h"
#include "present/index_text.h"
#include "present/status_text.h"
#include "program_icon.h"
#include "triggers/item_triggers.h"
#include "window_font.h"

namespace {

using Session = tolvane::present::ClassicSession;

constexpr int kClientWidth = 662;
constexpr int kClientHeight = 418;
constexpr int kStatusHeight = 22;
constexpr int kRowHeight = 18;
constexpr int kVarColumnWidths[VarTableModel::ColumnCount] = {50, 50, 50, 50, 50, 50,
                                                              50, 50, 80, 80, 80, 60};
constexpr int kStdModeColumnWidth = 146;

QString HelpText() {
    return QString::fromStdString(tolvane::present::HelpText("\n"));
}

QString ColorName(const QColor& c) { return c.name(QColor::HexRgb); }

// The look both grids share: one fixed header row of 18 pixels, no fixed column, no editing.
void SetUpGrid(GridView* grid, StringGridModel* model, const QColor& lineColor) {
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideNone);
    grid->setCornerButtonEnabled(false);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QHeaderView* rows = grid->verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* header = grid->horizontalHeader();
    header->setFixedHeight(kRowHeight + 1);
    header->setMinimumSectionSize(1);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);

    const QPalette pal = grid->palette();
    grid->setStyleSheet(
        QStringLiteral("QTableView { gridline-color: %1; }"
                       "QHeaderView::section { background: %2; border: none;"
                       " border-right: 1px solid %3; border-bottom: 1px solid %3;"
                       " padding-left: 2px; }")
            .arg(ColorName(lineColor), ColorName(pal.color(QPalette::Button)),
                 ColorName(pal.color(QPalette::Dark))));
}

QPushButton* MakeButton(const char* caption, QWidget* parent, const QRect& geometry,
                        const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

// Empties cells and sets the row count as the shared commands say.
void Apply(StringGridModel& model, const tolvane::present::GridClear& clear) {
    model.emptyDataCells(clear.firstColumn, clear.lastColumn);
    if (clear.rows) model.setGridRowCount(*clear.rows);
}

void Apply(StringGridModel& model, tolvane::present::GridFill&& fill) {
    model.fill(fill.rows, std::move(fill.columns));
}

QString ProgramPath() {
    QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() && !QCoreApplication::arguments().isEmpty())
        program = QCoreApplication::arguments().first();
    return program;
}

}  // namespace

TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      session_(ApplicationTitle(ProgramPath()).toStdString(), tolvane::platform::UserCollation()) {
    BuildControls();
    FormCreate();
}

TForm1::~TForm1() = default;

// The controls are created in tab order, and each tab sheet joins the page control before its
// children are made, so the focus chain is the creation order. (Qt 6.4's setTabOrder, given the
// page control, whose focus proxy is its tab bar, cut the grids out of the chain.)
void TForm1::BuildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tolvane"));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont(11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);
    move(185, 0);

    rzgrpbx1 = new QGroupBox(QStringLiteral("服务端目录"), this);
    rzgrpbx1->setObjectName(QStringLiteral("rzgrpbx1"));
    rzgrpbx1->setGeometry(0, 0, 660, 57);

    edt_RootPath = new QLineEdit(QStringLiteral("D:\\Mirserver"), rzgrpbx1);
    edt_RootPath->setObjectName(QStringLiteral("edt_RootPath"));
    edt_RootPath->setGeometry(1, 17, 562, 21);
    edt_RootPath->setReadOnly(true);

    rzpgcntrl1 = new QTabWidget(this);
    rzpgcntrl1->setObjectName(QStringLiteral("rzpgcntrl1"));
    rzpgcntrl1->setGeometry(4, 60, 655, 341);
    rzpgcntrl1->setTabPosition(QTabWidget::North);
    rzpgcntrl1->setUsesScrollButtons(false);

    ItemTabSheet1 = new QWidget;
    ItemTabSheet1->setObjectName(QStringLiteral("ItemTabSheet1"));
    rzpgcntrl1->addTab(ItemTabSheet1, QStringLiteral("变量占用查询"));

    RzVarTabel = new GridView(ItemTabSheet1);
    RzVarTabel->setObjectName(QStringLiteral("RzVarTabel"));
    RzVarTabel->setGeometry(0, 0, 655, 268);
    varModel_ = new VarTableModel(RzVarTabel);
    SetUpGrid(RzVarTabel, varModel_, QColor(128, 128, 128));
    RzVarTabel->setSelectionMode(QAbstractItemView::SingleSelection);
    RzVarTabel->setSelectionBehavior(QAbstractItemView::SelectItems);
    RzVarTabel->setTabKeyNavigation(true);
    RzVarTabel->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < VarTableModel::ColumnCount; ++c)
        RzVarTabel->horizontalHeader()->resizeSection(c, kVarColumnWidths[c]);

    btn1 = MakeButton("开始检测", ItemTabSheet1, QRect(252, 274, 153, 33), "btn1");

    ItemTabSheet2 = new QWidget;
    ItemTabSheet2->setObjectName(QStringLiteral("ItemTabSheet2"));
    rzpgcntrl1->addTab(ItemTabSheet2, QStringLiteral("物品触发占用查询"));

    RzStdMod31 = new GridView(ItemTabSheet2);
    RzStdMod31->setObjectName(QStringLiteral("RzStdMod31"));
    RzStdMod31->setGeometry(3, 3, 158, 273);
    stdModeModel_ = new StdModeModel(RzStdMod31);
    SetUpGrid(RzStdMod31, stdModeModel_, palette().color(QPalette::Button));
    RzStdMod31->setSelectionMode(QAbstractItemView::ContiguousSelection);
    RzStdMod31->setSelectionBehavior(QAbstractItemView::SelectItems);
    RzStdMod31->setTabKeyNavigation(false);
    RzStdMod31->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    RzStdMod31->horizontalHeader()->resizeSection(StdModeModel::Label, kStdModeColumnWidth);

    btn2 = MakeButton("检测", ItemTabSheet2, QRect(3, 282, 158, 25), "btn2");

    mmo1 = new QPlainTextEdit(ItemTabSheet2);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setGeometry(176, 42, 476, 265);
    mmo1->setReadOnly(true);
    mmo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoPalette = mmo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::ToolTipBase));
    mmo1->setPalette(memoPalette);
    mmo1->setPlainText(HelpText());

    lbl1 = new QLabel(QStringLiteral("物品触发详解及使用帮助"), ItemTabSheet2);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setGeometry(256, 12, 289, 24);
    QFont labelFont = WindowFont(19);
    labelFont.setBold(true);
    lbl1->setFont(labelFont);
    QPalette labelPalette = lbl1->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lbl1->setPalette(labelPalette);

    BuildIndexTab();

    rzpgcntrl1->setCurrentIndex(0);

    btn_selectRoot = MakeButton("选择服务端", this, QRect(569, 17, 85, 21), "btn_selectRoot");

    stat1 = new QStatusBar(this);
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setSizeGripEnabled(true);
    stat1->setGeometry(0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);

    connect(btn1, &QPushButton::clicked, this, &TForm1::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TForm1::btn2Click);
    connect(btn_selectRoot, &QPushButton::clicked, this, &TForm1::btn_selectRootClick);
    connect(RzVarTabel, &QTableView::doubleClicked, this, &TForm1::showInIndex);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &TForm1::showIndexSearch);
}

// The third tab holds the index view, or, while the view is in its own window, a note with a
// button that brings it back.
void TForm1::BuildIndexTab() {
    ItemTabSheet3 = new QWidget;
    ItemTabSheet3->setObjectName(QStringLiteral("ItemTabSheet3"));
    rzpgcntrl1->addTab(ItemTabSheet3, QStringLiteral("变量索引"));
    auto* layout = new QVBoxLayout(ItemTabSheet3);
    layout->setContentsMargins(0, 0, 0, 0);

    indexView_ = new IndexView(*dialogs_, [this] { return session_.State().ServerRoot; }, ItemTabSheet3);
    layout->addWidget(indexView_);

    indexPlaceholder_ = new QWidget(ItemTabSheet3);
    indexPlaceholder_->setObjectName(QStringLiteral("idx_placeholder"));
    auto* placeholderLayout = new QVBoxLayout(indexPlaceholder_);
    auto* note = new QLabel(QStringLiteral("变量索引已在单独的窗口中打开。"), indexPlaceholder_);
    note->setAlignment(Qt::AlignCenter);
    auto* back = new QPushButton(QStringLiteral("放回此处"), indexPlaceholder_);
    back->setObjectName(QStringLiteral("idx_back"));
    back->setAutoDefault(false);
    placeholderLayout->addStretch(1);
    placeholderLayout->addWidget(note);
    placeholderLayout->addWidget(back, 0, Qt::AlignCenter);
    placeholderLayout->addStretch(1);
    layout->addWidget(indexPlaceholder_);
    indexPlaceholder_->hide();

    connect(back, &QPushButton::clicked, this, &TForm1::toggleIndexWindow);
    connect(indexView_, &IndexView::windowButtonClicked, this, &TForm1::toggleIndexWindow);
    connect(indexView_, &IndexView::indexReplaced, this, &TForm1::IndexReplaced);
    // The view was in its own window when the program last ended: it opens there again, and
    // indexes the server folder shown (or says what to choose), not a blank page.
    if (indexView_->settings().indexWindow.open)
        QTimer::singleShot(0, this, [this] {
            if (indexView_->window() == this) toggleIndexWindow();
            if (!indexView_->index() && !indexView_->runner().running()) indexView_->refresh();
        });
}

IndexWindow* TForm1::indexWindow() const {
    return indexView_->window() == this ? nullptr : indexWindow_;
}

void TForm1::setLauncher(std::unique_ptr<Launcher> launcher) { indexView_->setLauncher(std::move(launcher)); }

void TForm1::ShowIndex() {
    if (indexView_->window() == this) {
        rzpgcntrl1->setCurrentWidget(ItemTabSheet3);
    } else {
        indexWindow_->show();
        indexWindow_->raise();
        indexWindow_->activateWindow();
    }
}

void TForm1::showIndexSearch() {
    ShowIndex();
    indexView_->focusSearch();
}

void TForm1::showInIndex(const QModelIndex& cell) {
    const std::string name =
        tolvane::present::NameOfTableCell(cell.column(), cell.data().toString().toStdString());
    if (name.empty()) return;
    ShowIndex();
    indexView_->showName(QString::fromStdString(name));
}

void TForm1::toggleIndexWindow() {
    namespace captions = tolvane::present::captions;
    if (indexView_->window() == this) {
        if (!indexWindow_) {
            indexWindow_ = new IndexWindow(this);
            connect(indexWindow_, &IndexWindow::closed, this, [this] {
                if (indexView_->window() != this) toggleIndexWindow();
            });
            connect(indexWindow_, &IndexWindow::findRequested, indexView_, &IndexView::focusSearch);
        }
        // The tab's own layout, to come back to; a view that was never shown in the tab (the
        // window opened at the start) has none yet, and gets the tab's first one.
        if (indexView_->isVisible()) tabSplitterSizes_ = indexView_->splitter->sizes();
        ItemTabSheet3->layout()->removeWidget(indexView_);
        indexWindow_->layout()->addWidget(indexView_);
        indexView_->windowButton->setText(QString::fromUtf8(captions::kBackToTab.data()));
        indexView_->exportButton->show();  // the tab has no room for it
        indexPlaceholder_->show();
        // Where it was last time, else its first size on the screen of this window.
        const tolvane::present::WindowPlace& place = indexView_->settings().indexWindow;
        const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
        if (place.known) {
            // A place on a screen no longer there comes back to this one; a size saved on a
            // larger screen is fitted into this one's work area.
            QRect at(place.x, place.y, place.width, place.height);
            if (!work.intersects(at)) at.moveCenter(work.center());
            const auto fitted = tolvane::present::FitIntoWorkArea({at.x(), at.y(), at.width(), at.height()},
                                                                  {work.x(), work.y(), work.width(), work.height()});
            indexWindow_->setGeometry(fitted.x, fitted.y, fitted.width, fitted.height);
            if (place.splitters.size() == 3) indexView_->splitter->setSizes({place.splitters[0], place.splitters[1], place.splitters[2]});
        } else {
            const auto [width, height] = tolvane::present::FirstIndexWindowSize(96, work.width(), work.height());
            indexWindow_->resize(width, height);
            indexWindow_->move(work.center() - QPoint(width / 2, height / 2));
            indexView_->splitter->setSizes({130, 240, width - 400});
        }
        if (place.known && place.maximized) indexWindow_->showMaximized();
        else indexWindow_->show();
        indexWindow_->raise();
        indexWindow_->activateWindow();
    } else {
        SaveIndexWindowPlace(closing_);
        indexWindow_->layout()->removeWidget(indexView_);
        ItemTabSheet3->layout()->addWidget(indexView_);
        indexView_->windowButton->setText(QString::fromUtf8(captions::kOwnWindow.data()));
        indexView_->exportButton->hide();
        indexView_->splitter->setSizes(tabSplitterSizes_.isEmpty() ? IndexView::kTabSplitterSizes : tabSplitterSizes_);
        indexPlaceholder_->hide();
        indexView_->show();
        if (indexWindow_->isVisible()) indexWindow_->hide();
    }
}

// The index window's place, in 96-dpi units (Qt's own), and whether the view is to open there
// at the next start.
void TForm1::SaveIndexWindowPlace(bool open) {
    if (!indexWindow_) return;
    tolvane::present::WindowPlace place;
    place.known = true;
    const QRect normal = indexWindow_->isMaximized() ? indexWindow_->normalGeometry() : indexWindow_->geometry();
    place.x = normal.x();
    place.y = normal.y();
    place.width = normal.width();
    place.height = normal.height();
    place.maximized = indexWindow_->isMaximized();
    for (int size : indexView_->splitter->sizes()) place.splitters.push_back(size);
    place.open = open;
    indexView_->setWindowPlace(place);
}

// The status bar adds how many used variables the table leaves out, once the index of the
// scanned server is there. During a scan the name list is half built, so it waits for the
// index run that follows.
void TForm1::IndexReplaced() {
    if (lastScanText_.empty() || scanning_ > 0 || !indexView_->index()) return;
    const std::size_t missing =
        tolvane::present::MissingFromTable(*indexView_->index(), session_.State().FoundNames.Entries());
    std::string text = lastScanText_;
    if (missing) text += "　" + tolvane::present::MissingFromTableText(missing);
    stat1->showMessage(QString::fromStdString(text));
}


void TForm1::FormCreate() {
    for (int c = 0; c < VarTableModel::ColumnCount; ++c) {
        const std::string_view header = tolvane::kVarHeaders[static_cast<std::size_t>(c)];
        varModel_->setHeader(c, QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size())));
    }
    stdModeModel_->setHeader(StdModeModel::Label,
                             QString::fromUtf8(tolvane::present::kStdModeHeader.data(),
                                               tolvane::present::kStdModeHeader.size()));
}

void TForm1::FillVarTable(tolvane::VarTable&& table) {
    Apply(*varModel_, tolvane::present::VarTableFill(std::move(table)));
}

void TForm1::btn1Click() {
    Session::Command command(session_, [this] { close(); });
    // An index that ends during the scan would be compared with a half-built name list.
    struct Scanning {
        int& count;
        explicit Scanning(int& c) : count(++c) {}
        ~Scanning() { --count; }
    } scanning(scanning_);
    indexView_->cancel();
    lastScanText_.clear();
    stat1->clearMessage();
    QElapsedTimer timer;
    timer.start();
    Apply(*varModel_, Session::VarScanClear());
    Session::VarScanOutcome outcome =
        session_.RunVarScan([] { QCoreApplication::processEvents(); });
    if (outcome.fill) {
        std::size_t names = 0;
        for (const auto& column : outcome.fill->columns) names += column.size();
        lastScanText_ = tolvane::present::ScanStatusText(names, session_.State().ScriptFiles.size(),
                                                         static_cast<double>(timer.nsecsElapsed()) / 1e9);
        Apply(*varModel_, std::move(*outcome.fill));
        stat1->showMessage(QString::fromStdString(lastScanText_));
    }
    for (const tolvane::present::ErrorBox& box : outcome.errors) ShowError(box);
    // Once the table's scan has ended, the index follows. A close asked for meanwhile happens
    // when this command ends, and cancels it again.
    indexView_->refresh();
}

void TForm1::btn2Click() {
    Session::Command command(session_, [this] { close(); });
    Session::TriggerOutcome outcome = session_.RunTriggerListing();
    if (outcome.fill) Apply(*stdModeModel_, std::move(*outcome.fill));
    if (outcome.error) ShowError(*outcome.error);
}

void TForm1::btn_selectRootClick() {
    Session::Command command(session_, [this] { close(); });
    Apply(*varModel_, Session::FolderChoiceClear());
    lastScanText_.clear();
    stat1->clearMessage();
    const Session::PickerRequest request = session_.FolderPickerRequest();
    const QString start = request.startFolder ? QString::fromStdString(*request.startFolder)
                                              : InitialPickerFolder();
    const std::optional<QString> picked =
        dialogs_->pickFolder(this, QString::fromStdString(request.title), start);
    tolvane::present::PickedFolder answer;
    if (picked) {
        answer.answer = tolvane::present::PickedFolder::Answer::Ok;
        answer.folder = picked->toStdString();
        answer.fileSystemPath = QFile::encodeName(*picked).toStdString();
    }
    const Session::FolderOutcome outcome = session_.FolderPicked(answer);
    if (outcome.rootText) edt_RootPath->setText(QString::fromStdString(*outcome.rootText));
    if (outcome.error) ShowError(*outcome.error);
}

void TForm1::ShowError(const tolvane::present::ErrorBox& box) {
    dialogs_->showError(this, QString::fromStdString(box.title), QString::fromStdString(box.text));
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!session_.MayClose()) {
        event->ignore();
        return;
    }
    // The index run ends on its own once cancelled; the window does not wait for it.
    indexView_->cancel();
    // An index window still open opens again at the next start.
    closing_ = true;
    if (indexWindow_ && indexWindow_->isVisible()) indexWindow_->close();
    QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stat1->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
}
