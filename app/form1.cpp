#include "form1.h"

#include <utility>
#include <vector>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include "core/display_text.h"
#include "core/messages.h"
#include "grid_view.h"
#include "platform/platform.h"
#include "program_icon.h"
#include "triggers/item_triggers.h"
#include "window_font.h"

namespace {

constexpr int kClientWidth = 662;
constexpr int kClientHeight = 418;
constexpr int kStatusHeight = 22;
constexpr int kRowHeight = 18;
constexpr int kVarColumnWidths[VarTableModel::ColumnCount] = {50, 50, 50, 50, 50, 50,
                                                              50, 50, 80, 80, 80, 60};
constexpr int kStdModeColumnWidth = 146;

const char* const kHelpLines[] = {
    "物品触发是：在游戏中使用一个物品的同时会触发一个特定的脚本段。",
    "具体设置是在：物品数据库 (StdItems.db)内，物品类型 (StdMode)  设置为31的",
    "物品就能触发事件。该",
    "物",
    "品的 Anicount 的值为触发序号。",
    "触发的脚本:Market_def\\Qfunction-0.txt内的:  [@StdModeFunc序号]  段。",
    "比如物品的Anicount设置为  35  那么使用该物品就会触发    ",
    "[@StdModeFunc35]   这个脚本段。",
    "",
    "使用帮助：",
    "在版本的编写过程中，需要实现更多的特色功能需要运用到大量的变量。",
    "",
    "当我们在修改别人的版本的时候：却不清楚哪些变量已经使用了。如果变量",
    "被重复。",
    "",
    "如果变量已经使用了，我们却在用这个变量去编写功能就很容易埋下隐患。",
    "",
    "物品触发也是如此，这个软件可以检测出哪些变量已经被使用。",
    "",
    "表格中列出来的变量就是已经使用了的，",
    "",
    "",
};

QString HelpText() {
    QStringList lines;
    for (const char* line : kHelpLines) lines.append(QString::fromUtf8(line));
    return lines.join(u'\n');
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

}  // namespace

// Marks a command as running; a close asked for meanwhile happens when the last one ends.
class TForm1::Busy {
public:
    explicit Busy(TForm1& form) : form_(form) { ++form_.busy_; }
    ~Busy() {
        if (--form_.busy_ == 0 && form_.closeRequested_) {
            form_.closeRequested_ = false;
            form_.close();
        }
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    TForm1& form_;
};

TForm1::TForm1(std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      collation_(tolvane::platform::UserCollation()),
      state_(collation_) {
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

    rzpgcntrl1->setCurrentIndex(0);

    btn_selectRoot = MakeButton("选择服务端", this, QRect(569, 17, 85, 21), "btn_selectRoot");

    stat1 = new QStatusBar(this);
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setSizeGripEnabled(true);
    stat1->setGeometry(0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);

    connect(btn1, &QPushButton::clicked, this, &TForm1::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TForm1::btn2Click);
    connect(btn_selectRoot, &QPushButton::clicked, this, &TForm1::btn_selectRootClick);
}

void TForm1::FormCreate() {
    for (int c = 0; c < VarTableModel::ColumnCount; ++c) {
        const std::string_view header = tolvane::kVarHeaders[static_cast<std::size_t>(c)];
        varModel_->setHeader(c, QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size())));
    }
    stdModeModel_->setHeader(StdModeModel::Label, QStringLiteral("StdMode31"));
    state_.ScriptFiles.clear();
    state_.FoundNames.Clear();
}

void TForm1::FillVarTable(tolvane::VarTable&& table) {
    const auto rows = static_cast<int>(table.Rows());
    std::vector<std::vector<std::string>> columns;
    columns.reserve(table.columns.size());
    for (auto& column : table.columns) columns.push_back(std::move(column));
    varModel_->fill(rows + 1, std::move(columns));
}

void TForm1::btn1Click() {
    Busy busy(*this);
    varModel_->emptyDataCells(VarTableModel::S, VarTableModel::Global);
    tolvane::VarScanResult result;
    try {
        result = tolvane::RunVariableScan(state_, std::string(tolvane::kDumpPath),
                                          [] { QCoreApplication::processEvents(); });
    } catch (const std::bad_alloc&) {
        ShowError(std::string(tolvane::kOutOfMemory));
        return;
    }
    if (result.filled) FillVarTable(std::move(result.table));
    for (const std::string& message : result.messages) ShowError(message);
}

void TForm1::btn2Click() {
    Busy busy(*this);
    tolvane::TriggerListing listing = tolvane::ListItemTriggers(state_.ServerRoot, collation_);
    if (listing.ok) {
        const auto rows = static_cast<int>(listing.lines.size()) + 1;
        stdModeModel_->fill(rows, {std::move(listing.lines)});
    }
    if (listing.message) ShowError(*listing.message);
}

void TForm1::btn_selectRootClick() {
    Busy busy(*this);
    varModel_->emptyDataCells(0, VarTableModel::ColumnCount - 1);
    varModel_->setGridRowCount(2);
    const QString start = pickerFolder_.isEmpty() ? InitialPickerFolder() : pickerFolder_;
    const std::optional<QString> picked =
        dialogs_->pickFolder(this, QStringLiteral("请选择传奇服务端目录"), start);
    if (!picked) return;
    pickerFolder_ = *picked;
    state_.ServerRoot = QFile::encodeName(*picked).toStdString() + "\\";
    edt_RootPath->setText(QString::fromStdString(tolvane::platform::DecodeFileName(state_.ServerRoot)));
}

void TForm1::ShowError(const std::string& message) {
    QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() && !QCoreApplication::arguments().isEmpty())
        program = QCoreApplication::arguments().first();
    const std::string text = tolvane::MarkControls(
        tolvane::platform::DecodeFileName(tolvane::WithFullStop(message)), tolvane::kReplacementCharacter);
    dialogs_->showError(this, ApplicationTitle(program), QString::fromStdString(text));
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (busy_ > 0) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stat1->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
}
