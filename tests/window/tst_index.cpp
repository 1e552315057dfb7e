// The variable index tab, driven headless on a small GBK server seen as D:\Mirserver through a
// temporary WINEPREFIX. Settings go to a temporary XDG_CONFIG_HOME.
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "fake_dialogs.h"
#include "form1.h"
#include "grid_view.h"
#include "index_runner.h"
#include "index_view.h"
#include "index_window.h"
#include "launcher.h"
#include "platform/platform.h"
#include "present/index_captions.h"
#include "translations.h"

namespace {

const QByteArray kGbkJiFen("\xBB\xFD\xB7\xD6");    // 积分
const QByteArray kGbkTianXia("\xCC\xEC\xCF\xC2");  // 天下

// A builder that waits until its run is cancelled (ten seconds at most), then builds.
struct BlockingBuilder {
    std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> sawCancel = std::make_shared<std::atomic<bool>>(false);

    IndexRunner::Builder builder() const {
        return [started = started, sawCancel = sawCancel](const std::string& root,
                                                           const tolvane::index::IndexOptions& options) {
            *started = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!options.cancel->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            *sawCancel = options.cancel->load();
            return tolvane::index::BuildIndex(root, options);
        };
    }
};

// The notes' lock, as another program changing them holds it: the lock file made and locked.
// Let go (and the file removed) when destroyed, also when a check fails.
class HeldLock {
public:
    explicit HeldLock(const QString& file) : file_(file) {
        fd_ = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT, 0644);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HeldLock() {
        if (fd_ < 0) return;
        QFile::remove(file_);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    QString file_;
    int fd_ = -1;
};

QStringList Column(const QAbstractItemModel* model, int column) {
    QStringList cells;
    for (int r = 0; r < model->rowCount(); ++r) cells.append(model->index(r, column).data().toString());
    return cells;
}

}  // namespace

class TestIndexTab : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void searchAnswers_data();
    void searchAnswers();
    void referencesFilteredByRole();
    void ctrlFAndTheClassicTableLeadToTheIndex();
    void partialNamesAndUncertainAnswers();
    void findingsFilteredAndSorted();
    void notesEditedAndNumbersReserved();
    void notesThatCannotBeRead_data();
    void notesThatCannotBeRead();
    void exportWritesTheShownRows();
    void exportWritesExactlyThePathGiven_data();
    void exportWritesExactlyThePathGiven();
    void followsARepointedServerFolder_data();
    void followsARepointedServerFolder();
    void followsChangedScripts();
    void freeNumbersAndTheirWarning();
    void editorCommand_data();
    void editorCommand();
    void findingOpensItsLine();
    void statusTextAfterAScan();
    void engineChoiceIsRemembered();
    void cancelKeepsTheOldIndex();
    void closeDuringARun();
    void separateWindow();
    void indexWindowHasRoomAndRemembersItsPlace();
    void notAServerFolder();
    void controlsHaveAccessibleNames();
    void qtTranslationsForTheLocale();

private:
    void writeFile(const QString& relative, const QByteArray& bytes);
    QString path(const QString& relative) const { return root_->filePath(relative); }
    void writeServer();
    TForm1& makeForm();
    // Scans with 开始检测 and waits for the index run that follows.
    void scan();
    void type(const QString& text);

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<TForm1> form_;
    FakeDialogs* dialogs_ = nullptr;
    FakeLauncher* launcher_ = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

void TestIndexTab::init() {
    root_ = std::make_unique<QTemporaryDir>();
    MakeDrives(*root_);
}

void TestIndexTab::cleanup() {
    testers_.clear();
    form_.reset();
    dialogs_ = nullptr;
    launcher_ = nullptr;
    root_.reset();
}

void TestIndexTab::writeFile(const QString& relative, const QByteArray& bytes) { WriteTestFile(path(relative), bytes); }

// P11 written once and read twice; names the classic table leaves out (SMALL, dialog text,
// a computed name's inner variable, Npc_def); an item trigger.
void TestIndexTab::writeServer() {
    const QString envir = QStringLiteral("d/Mirserver/Mir200/Envir/");
    writeFile(envir + "QuestDiary/a.txt",
              CrLf({"[@main]", "#IF", "EQUAL P11 1", "#ACT", "MOV P011 5", "MOV D3 <$STR(P11)>", "SMALL N12 1",
                    "MOV A<$STR(S$x)> 1", "CALCVAR HUMAN " + kGbkJiFen + " + 1", "#SAY",
                    kGbkTianXia + "<$STR(A10)>\\"}));
    writeFile(envir + "MapQuest_def/QManage.txt", CrLf({"[@Login]", "#ACT", "MOV N1 1"}));
    writeFile(envir + "Market_def/QFunction-0.txt", CrLf({"[@StdModeFunc35]", "#ACT", "MOV G5 1"}));
    writeFile(envir + "Npc_def/n.txt", CrLf({"[@main]", "#ACT", "MOV P30 1 \x1b[2J"}));
    // The engine an older version kept for every folder: the widest ranges, as chosen.
    writeFile(QStringLiteral("home/.config/tolvane/settings.ini"), "[index]\nengine = wide\n");
}

TForm1& TestIndexTab::makeForm() {
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TForm1>(std::move(dialogs));
    auto launcher = std::make_unique<FakeLauncher>();
    launcher_ = launcher.get();
    form_->setLauncher(std::move(launcher));
    IndexView* view = form_->indexView();
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(view->familyModel()), static_cast<QAbstractItemModel*>(view->nameModel()),
          static_cast<QAbstractItemModel*>(view->placeModel()),
          static_cast<QAbstractItemModel*>(view->findingModel())})
        testers_.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get())) qWarning("window not exposed");
    return *form_;
}

void TestIndexTab::scan() {
    form_->btn1->click();
    QVERIFY(form_->indexView()->runner().running());
    QTRY_VERIFY(!form_->indexView()->runner().running());
    QVERIFY(form_->indexView()->index());
}

void TestIndexTab::type(const QString& text) {
    IndexView* view = form_->indexView();
    form_->rzpgcntrl1->setCurrentWidget(form_->ItemTabSheet3);
    view->searchEdit->clear();
    // Key clicks carry Latin-1 only; other text is put in as an input method would.
    bool latin1 = true;
    for (QChar c : text) latin1 = latin1 && c.unicode() < 0x80;
    if (latin1)
        QTest::keyClicks(view->searchEdit, text);
    else
        view->searchEdit->insert(text);
    QTest::keyClick(view->searchEdit, Qt::Key_Return);
}

void TestIndexTab::searchAnswers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("family");  // the family row chosen
    QTest::addColumn<QString>("name");    // the name row chosen, or ""
    QTest::addColumn<int>("places");
    QTest::newRow("used") << "P11" << QStringLiteral("P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：QuestDiary/a.txt [@main]") << "P" << "P11" << 3;
    QTest::newRow("case and leading zeros") << "p0011" << QStringLiteral("P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：QuestDiary/a.txt [@main]") << "P"
                                            << "P11" << 3;
    QTest::newRow("only in dialog text") << "a10" << QStringLiteral("A10 已使用 · 1 处（写 0 · 读 1） · 首次出现：QuestDiary/a.txt [@main]") << "A"
                                         << "A10" << 1;
    QTest::newRow("named, GBK") << QStringLiteral("human 积分")
                                << QStringLiteral("HUMAN 积分 已使用 · 1 处（写 1 · 读 1） · 首次写入：QuestDiary/a.txt [@main]") << "HUMAN"
                                << QStringLiteral("HUMAN 积分") << 1;
    QTest::newRow("unused") << "P23" << QStringLiteral("P23 未使用") << "P" << "" << 0;
    QTest::newRow("out of range") << "P1200" << QStringLiteral("P1200 可能超出 wide 引擎的范围（P0–P999，此范围未经证实）") << "P" << ""
                                  << 0;
    QTest::newRow("item trigger") << "[@StdModeFunc35]" << QStringLiteral("[@StdModeFunc35] 已使用 · 1 处")
                                  << QStringLiteral("物品触发") << "[@StdModeFunc35]" << 1;
    // The lists stay at the name asked before.
    QTest::newRow("not a name") << "x5" << QStringLiteral("“x5” 不是变量名") << "P" << "P11" << 3;
    QTest::newRow("no name holds it") << "xyz" << QStringLiteral("没有名字含有“xyz”的变量") << "P" << "P11" << 3;
    QTest::newRow("as the script writes it") << "<$STR(P11)>"
                                             << QStringLiteral("P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：QuestDiary/a.txt [@main]")
                                             << "P" << "P11" << 3;
}

void TestIndexTab::searchAnswers() {
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(QString, family);
    QFETCH(QString, name);
    QFETCH(int, places);
    writeServer();
    TForm1& form = makeForm();
    IndexView* view = form.indexView();

    // Before any index, a name gets an answer that says so.
    type(QStringLiteral("P11"));
    QCOMPARE(view->answerLabel->text(), QStringLiteral("P11：还没有索引，请点“刷新”"));

    scan();
    // The new index answers the name asked before.
    QCOMPARE(view->answerLabel->text(), QStringLiteral("P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：QuestDiary/a.txt [@main]"));
    type(typed);
    QCOMPARE(view->answerLabel->text(), answer);
    QCOMPARE(view->familyView->currentIndex().siblingAtColumn(0).data().toString(), family);
    QCOMPARE(view->nameView->currentIndex().siblingAtColumn(0).data().toString(), name);
    QCOMPARE(view->placeModel()->rowCount(), places);
}

void TestIndexTab::referencesFilteredByRole() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    type(QStringLiteral("P11"));
    const PlaceModel* places = view->placeModel();
    QCOMPARE(Column(places, PlaceModel::File), QStringList(3, QStringLiteral("QuestDiary/a.txt")));
    QCOMPARE(Column(places, PlaceModel::Line), (QStringList{"3", "5", "6"}));
    QCOMPARE(Column(places, PlaceModel::Label), QStringList(3, QStringLiteral("[@main]")));
    QCOMPARE(Column(places, PlaceModel::Role), (QStringList{"读", "写", "读"}));
    QCOMPARE(Column(places, PlaceModel::Text),
             (QStringList{"EQUAL P11 1", "MOV P011 5", "MOV D3 <$STR(P11)>"}));

    view->roleBox->setCurrentIndex(2);  // 写
    QCOMPARE(Column(places, PlaceModel::Line), QStringList{"5"});
    view->roleBox->setCurrentIndex(1);  // 读
    QCOMPARE(Column(places, PlaceModel::Line), (QStringList{"3", "6"}));
    view->roleBox->setCurrentIndex(4);  // 未知
    QCOMPARE(places->rowCount(), 0);
    view->roleBox->setCurrentIndex(0);
    QCOMPARE(places->rowCount(), 3);

    // Families and their used names, numbered ones in numeric order.
    const int p = view->familyModel()->rowOf("P");
    QCOMPARE(view->familyModel()->index(p, FamilyModel::Used).data().toInt(), 2);
    QCOMPARE(Column(view->nameModel(), NameModel::Name), (QStringList{"P11", "P30"}));
    QCOMPARE(Column(view->nameModel(), NameModel::Reads), (QStringList{"2", "0"}));
    QCOMPARE(Column(view->nameModel(), NameModel::Writes), (QStringList{"1", "1"}));

    // The captions are the shared ones.
    for (int c = 0; c < NameModel::ColumnCount; ++c)
        QCOMPARE(view->nameModel()->headerData(c, Qt::Horizontal).toString(),
                 QString::fromUtf8(tolvane::present::captions::kNameColumns[static_cast<std::size_t>(c)].data()));
    QCOMPARE(view->findingModel()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("说明"));

    // A control character of a script shows as the replacement mark.
    type(QStringLiteral("P30"));
    QCOMPARE(Column(places, PlaceModel::Text), QStringList{QStringLiteral("MOV P30 1 \uFFFD[2J")});
}

void TestIndexTab::ctrlFAndTheClassicTableLeadToTheIndex() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    QCOMPARE(form.rzpgcntrl1->currentWidget(), form.ItemTabSheet1);

    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.RzVarTabel->setFocus();
    // Through the window, as the system delivers keys, so that shortcuts see them.
    QTest::keyClick(form.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(form.rzpgcntrl1->currentWidget(), form.ItemTabSheet3);
    QTRY_VERIFY(view->searchEdit->hasFocus());

    // A double-click on a name of the variable table looks it up; a Human cell stands for
    // "HUMAN name".
    // It shows the name's references, whichever sub-tab was open.
    view->pages->setCurrentWidget(view->findingPage);
    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet1);
    const VarTableModel* vars = form.varModel();
    const QModelIndex human = vars->index(0, VarTableModel::Human);
    QCOMPARE(human.data().toString(), QStringLiteral("积分"));
    emit form.RzVarTabel->doubleClicked(human);
    QCOMPARE(form.rzpgcntrl1->currentWidget(), form.ItemTabSheet3);
    QCOMPARE(view->searchEdit->text(), QStringLiteral("HUMAN 积分"));
    QCOMPARE(view->answerLabel->text(), QStringLiteral("HUMAN 积分 已使用 · 1 处（写 1 · 读 1） · 首次写入：QuestDiary/a.txt [@main]"));
    QCOMPARE(view->pages->currentIndex(), 0);
    QCOMPARE(view->placeModel()->rowCount(), 1);
    // The answer is what assistive technology reads.
    QAccessibleInterface* answer = QAccessible::queryAccessibleInterface(view->answerLabel);
    QVERIFY(answer);
    QCOMPARE(answer->text(QAccessible::Name), view->answerLabel->text());

    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet1);
    const QModelIndex p = vars->index(0, VarTableModel::P);
    const QPoint at = form.RzVarTabel->visualRect(p).center();
    QTest::mouseClick(form.RzVarTabel->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form.RzVarTabel->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(form.rzpgcntrl1->currentWidget(), form.ItemTabSheet3);
    QCOMPARE(view->searchEdit->text(), p.data().toString());
}

// Part of a name lists the names that hold it; an unused number is green only when certain.
void TestIndexTab::partialNamesAndUncertainAnswers() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    type(QStringLiteral("积分"));
    QCOMPARE(view->answerLabel->text(), QStringLiteral("名字含有“积分”的变量 1 个，请选择"));
    QCOMPARE(Column(view->nameModel(), NameModel::Name), QStringList{QStringLiteral("HUMAN 积分")});
    QCOMPARE(view->placeModel()->rowCount(), 1);

    type(QStringLiteral("P23"));
    QCOMPARE(view->answerLabel->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    type(QStringLiteral("A450"));
    QCOMPARE(view->answerLabel->text(), QStringLiteral("A450 未使用（不确定：有脚本在运行时算出 A 变量的编号）"));
    QVERIFY(view->answerLabel->palette().color(QPalette::WindowText) != QColor(0, 128, 0));
    // A bare number answers for the family chosen.
    view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf("P"), 0));
    type(QStringLiteral("11"));
    QVERIFY2(view->answerLabel->text().startsWith(QStringLiteral("P11 已使用")), qPrintable(view->answerLabel->text()));
    // A search by part of a name in between does not lose it.
    type(QStringLiteral("积分"));
    QVERIFY(!view->familyModel()->row(view->familyView->currentIndex().row()));
    type(QStringLiteral("30"));
    QVERIFY2(view->answerLabel->text().startsWith(QStringLiteral("P30 已使用")), qPrintable(view->answerLabel->text()));
}

// A note edited in the 备注 column goes to tolvane-notes.txt; 申请编号 reserves the lowest
// free number of the chosen family, and the answer says it is reserved. Both are written on a
// thread of their own: while another program holds the notes' lock, the window goes on.
void TestIndexTab::notesEditedAndNumbersReserved() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf("P"), 0));
    const NameModel* names = view->nameModel();
    const int p11 = names->rowOf("P11");
    QVERIFY(p11 >= 0);
    QVERIFY(names->flags(names->index(p11, NameModel::Note)) & Qt::ItemIsEditable);
    const QString summary = view->summaryLabel->text();

    const QString lockFile = path("d/Mirserver/tolvane-notes.txt.lock");
    auto lock = std::make_unique<HeldLock>(lockFile);
    QVERIFY(lock->held());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(view->nameModel()->setData(names->index(p11, NameModel::Note), QStringLiteral("转生次数")));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(view->summaryLabel->text(), QStringLiteral("正在保存备注…"));
    QVERIFY(!view->reserveButton->isEnabled());
    QVERIFY(!(names->flags(names->index(p11, NameModel::Note)) & Qt::ItemIsEditable));
    type(QStringLiteral("P23"));  // the window answers meanwhile
    QCOMPARE(view->answerLabel->text(), QStringLiteral("P23 未使用"));
    QTest::qWait(200);
    QVERIFY(view->notesRunner().busy());
    lock.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!view->notesRunner().busy(), 15000);
    QVERIFY(dialogs_->errors.empty());
    QCOMPARE(view->summaryLabel->text(), summary);
    const QString notesFile = path("d/Mirserver/tolvane-notes.txt");
    QFile file(notesFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("P11 = 转生次数\r\n"));
    file.close();
    QCOMPARE(names->index(p11, NameModel::Note).data().toString(), QStringLiteral("转生次数"));
    QVERIFY(names->flags(names->index(p11, NameModel::Note)) & Qt::ItemIsEditable);

    dialogs_->textAnswer = QStringLiteral("签到");
    QVERIFY(view->reserveButton->isEnabled());
    QTest::mouseClick(view->reserveButton, Qt::LeftButton);
    QCOMPARE(view->summaryLabel->text(), QStringLiteral("正在申请编号…"));
    QVERIFY(!view->reserveButton->isEnabled());
    QTRY_COMPARE(view->searchEdit->text(), QStringLiteral("P0"));
    QCOMPARE(view->answerLabel->text(), QStringLiteral("P0 未使用 · 已预留：签到"));
    QVERIFY(view->answerLabel->palette().color(QPalette::WindowText) != QColor(0, 128, 0));
    QVERIFY2(view->freeEdit->text().startsWith(QStringLiteral("空闲（P0–P999）：1-10")), qPrintable(view->freeEdit->text()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("P11 = 转生次数\r\nP0 = 签到\r\n"));
    file.close();
    // The reserved number is a row of the names list, selected, with its note; clearing the
    // note frees it and the row goes.
    NameModel* names0 = view->nameModel();
    const int p0 = names0->rowOf("P0");
    QVERIFY(p0 >= 0);
    QCOMPARE(view->nameView->currentIndex().row(), p0);
    QCOMPARE(names0->index(p0, NameModel::Places).data().toString(), QStringLiteral("已预留"));
    QCOMPARE(names0->index(p0, NameModel::Note).data().toString(), QStringLiteral("签到"));
    QVERIFY(names0->setData(names0->index(p0, NameModel::Note), QString(), Qt::EditRole));
    QTRY_COMPARE(names0->rowOf("P0"), -1);
    dialogs_->textAnswer = QStringLiteral("签到");
    QTest::mouseClick(view->reserveButton, Qt::LeftButton);
    QTRY_COMPARE(names0->rowOf("P0"), 0);
    // 取消预留 on its context menu frees it too; a used name has no such choice.
    auto* unreserve = view->nameView->findChild<QAction*>(QStringLiteral("idx_unreserve"));
    QVERIFY(unreserve);
    view->nameView->setCurrentIndex(names0->index(names0->rowOf("P11"), 0));
    QVERIFY(!unreserve->isEnabled());
    view->nameView->setCurrentIndex(names0->index(names0->rowOf("P0"), 0));
    QVERIFY(unreserve->isEnabled());
    unreserve->trigger();
    QTRY_COMPARE(names0->rowOf("P0"), -1);
    QTest::mouseClick(view->reserveButton, Qt::LeftButton);
    QTRY_COMPARE(names0->rowOf("P0"), 0);
    // The question names the family and the engine the number comes from.
    QCOMPARE(dialogs_->textAsked.last(), QStringLiteral("从 P 变量申请编号（引擎 wide，P0–P999）。这个编号的用途："));

    // Item triggers are reserved by their label.
    view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf(std::string(tolvane::present::kTriggerFamily)), 0));
    dialogs_->textAnswer = QStringLiteral("新戒指");
    QVERIFY(view->reserveButton->isEnabled());
    QTest::mouseClick(view->reserveButton, Qt::LeftButton);
    QTRY_COMPARE(view->searchEdit->text(), QStringLiteral("[@StdModeFunc1]"));
    QCOMPARE(dialogs_->textAsked.last(), QStringLiteral("从物品触发申请编号（引擎 wide，1–999）。这个编号的用途："));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).endsWith(QStringLiteral("[@StdModeFunc1] = 新戒指\r\n")));
}

void TestIndexTab::notesThatCannotBeRead_data() {
    QTest::addColumn<QString>("inPlace");  // what stands where tolvane-notes.txt is
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("warning");  // how the warning line starts
    const QString unread = QStringLiteral("备注文件无法读取，已预留的编号可能显示为未使用：无法打开文件");
    QTest::newRow("UTF-16 without a byte order mark")
        << "utf16" << QStringLiteral("P23 未使用（不确定：备注文件未能读取）") << unread;
    QTest::newRow("a link out of the server folder")
        << "link" << QStringLiteral("P23 未使用（不确定：备注文件未能读取）") << unread;
    QTest::newRow("a line that does not count")
        << "lines" << QStringLiteral("P23 未使用")
        << QStringLiteral("备注文件有 1 行不算数：tolvane-notes.txt 第 2 行：应为“名称 = 备注”");
}

// Notes that cannot be read may reserve any number: no "unused" is the all-clear then, the free
// numbers are uncertain, and the tab says why. Once the file can be read, all is as before.
void TestIndexTab::notesThatCannotBeRead() {
    QFETCH(QString, inPlace);
    QFETCH(QString, answer);
    QFETCH(QString, warning);
    writeServer();
    const QString notes = path("d/Mirserver/tolvane-notes.txt");
    if (inPlace == "utf16") writeFile("d/Mirserver/tolvane-notes.txt", QByteArray("P\0" "2\0" "3\0" "=\0" "x\0", 10));
    if (inPlace == "link") {
        writeFile("elsewhere/notes.txt", CrLf({"P23 = x"}));
        QVERIFY(QFile::link(path("elsewhere/notes.txt"), notes));
    }
    if (inPlace == "lines") writeFile("d/Mirserver/tolvane-notes.txt", CrLf({"P10 = x", "no name here"}));
    const bool unread = inPlace != "lines";
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();

    type(QStringLiteral("P23"));
    QCOMPARE(view->answerLabel->text(), answer);
    QCOMPARE(view->answerLabel->palette().color(QPalette::WindowText) == QColor(0, 128, 0), !unread);
    for (const char* family : {"P", "HUMAN"}) {  // also where there are no numbers
        view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf(family), 0));
        QVERIFY(view->warningLabel->isVisible());
        QVERIFY2(view->warningLabel->text().startsWith(warning), qPrintable(view->warningLabel->text()));
    }
    view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf("P"), 0));
    QCOMPARE(view->warningLabel->text().contains(QStringLiteral("备注文件未能读取（已预留的编号也可能列在这里），这些编号不一定空闲")),
             unread);

    // Made readable: the next look at the files reads the notes again.
    QVERIFY(QFile::remove(notes));
    writeFile("d/Mirserver/tolvane-notes.txt", CrLf({"P10 = x"}));
    view->followChanges();
    QTRY_VERIFY(view->warningLabel->isHidden());
    QCOMPARE(view->answerLabel->text(), QStringLiteral("P23 未使用"));
    QCOMPARE(view->answerLabel->palette().color(QPalette::WindowText), QColor(0, 128, 0));
}

// The findings: a kind filter with counts, a text filter, sorting by a column.
void TestIndexTab::findingsFilteredAndSorted() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    const FindingModel* findings = view->findingModel();
    const int all = findings->rowCount();
    QVERIFY(all >= 2);
    QCOMPARE(view->kindBox->itemText(0), QStringLiteral("全部 %1").arg(all));
    QVERIFY(view->kindBox->count() >= 3);
    view->kindBox->setCurrentIndex(1);
    const QString kind = view->kindBox->currentText().section(QLatin1Char(' '), 0, 0);
    QVERIFY(findings->rowCount() < all);
    QCOMPARE(Column(findings, FindingModel::Kind), QStringList(findings->rowCount(), kind));
    view->kindBox->setCurrentIndex(0);
    view->findingFilter->setText(QStringLiteral("npc_def"));
    QCOMPARE(Column(findings, FindingModel::File), QStringList(findings->rowCount(), QStringLiteral("Npc_def/n.txt")));
    QVERIFY(findings->rowCount() >= 1);
    view->findingFilter->clear();
    QCOMPARE(findings->rowCount(), all);
    view->findingView->sortByColumn(FindingModel::File, Qt::DescendingOrder);
    const QStringList files = Column(findings, FindingModel::File);
    QStringList sorted = files;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QCOMPARE(files, sorted);
}

// 导出… writes the list of the page shown, after its filters; a file that cannot be written is
// an error and nothing else changes.
void TestIndexTab::exportWritesTheShownRows() {
    writeServer();
    TForm1& form = makeForm();
    IndexView* view = form.indexView();
    QVERIFY(!view->exportButton->isEnabled());
    scan();
    // The tab has no room for it; the index window has.
    QVERIFY(view->exportButton->isHidden());
    QTest::mouseClick(view->windowButton, Qt::LeftButton);
    QVERIFY(!view->exportButton->isHidden());
    view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf("P"), 0));
    auto lines = [](const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return QStringList();
        const QByteArray bytes = f.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF")) return QStringList{QStringLiteral("no byte order mark")};
        return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };

    dialogs_->saveAnswer = path("names.csv");
    QTest::mouseClick(view->exportButton, Qt::LeftButton);
    QVERIFY2(dialogs_->saveSuggested.value(0).endsWith(QStringLiteral("/变量索引.csv")), qPrintable(dialogs_->saveSuggested.value(0)));
    const QStringList names = lines(path("names.csv"));
    QCOMPARE(names.size(), view->nameModel()->rowCount() + 1);
    QCOMPARE(names[0], QStringLiteral("名称,类别,读,写,处,首次位置,备注"));
    QVERIFY(names.contains(QStringLiteral("P11,P,2,1,3,QuestDiary/a.txt:5 [@main],")));

    view->pages->setCurrentWidget(view->findingPage);
    view->kindBox->setCurrentIndex(1);
    const QString kind = view->kindBox->currentText().section(QLatin1Char(' '), 0, 0);
    dialogs_->saveAnswer = path("findings.csv");
    QTest::mouseClick(view->exportButton, Qt::LeftButton);
    QVERIFY(dialogs_->saveSuggested.value(1).endsWith(QStringLiteral("/问题列表.csv")));
    const QStringList findings = lines(path("findings.csv"));
    QCOMPARE(findings.size(), view->findingModel()->rowCount() + 1);
    QVERIFY(static_cast<std::size_t>(findings.size()) < view->findingModel()->varIndex()->findings.size() + 1);
    QCOMPARE(findings[0], QStringLiteral("类别,文件,行,说明"));
    for (int i = 1; i < findings.size(); ++i) QVERIFY2(findings[i].startsWith(kind + ","), qPrintable(findings[i]));

    // Cancel writes nothing; a folder in the file's place is an error.
    dialogs_->saveAnswer.reset();
    QTest::mouseClick(view->exportButton, Qt::LeftButton);
    QVERIFY(dialogs_->errors.empty());
    QVERIFY(QDir().mkpath(path("taken.csv")));
    dialogs_->saveAnswer = path("taken.csv");
    QTest::mouseClick(view->exportButton, Qt::LeftButton);
    QCOMPARE(dialogs_->errors.size(), std::size_t(1));
    QVERIFY2(dialogs_->errors[0].text.startsWith(QStringLiteral("无法导出：")), qPrintable(dialogs_->errors[0].text));
    QVERIFY(QFileInfo(path("taken.csv")).isDir());
}

void TestIndexTab::exportWritesExactlyThePathGiven_data() {
    QTest::addColumn<QString>("existing");  // a file there before, written "old"
    QTest::addColumn<QString>("given");     // what the dialog answers
    QTest::addColumn<bool>("replaced");     // whether the file there before is the one written
    QTest::addColumn<QStringList>("files");  // the files in "out" afterwards
    QTest::newRow("another letter case") << "out/report.csv" << "out/Report.csv" << false
                                         << QStringList{"Report.csv", "report.csv"};
    QTest::newRow("a backslash is part of the name") << "out/a/b.csv" << "out/a\\b.csv" << false
                                                     << QStringList{"a\\b.csv"};
    QTest::newRow("the same file, the dialog having asked") << "out/report.csv" << "out/report.csv" << true
                                                            << QStringList{"report.csv"};
}

// The save dialog's path is written as it is: no other file that Windows would take for it.
void TestIndexTab::exportWritesExactlyThePathGiven() {
    QFETCH(QString, existing);
    QFETCH(QString, given);
    QFETCH(bool, replaced);
    QFETCH(QStringList, files);
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    writeFile(existing, "old");
    dialogs_->saveAnswer = path(given);
    view->exportList();
    QVERIFY(dialogs_->errors.empty());
    QFile written(path(given));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().startsWith("\xEF\xBB\xBF"));
    QFile before(path(existing));
    QVERIFY(before.open(QIODevice::ReadOnly));
    QCOMPARE(before.readAll() == "old", !replaced);
    QCOMPARE(QDir(path("out")).entryList(QDir::Files, QDir::Name), files);
}

void TestIndexTab::followsARepointedServerFolder_data() {
    QTest::addColumn<bool>("activation");  // else 刷新
    QTest::newRow("刷新") << false;
    QTest::newRow("back to the window") << true;
}

// D:\Mirserver is a link, pointed at another server tree while the window runs: 刷新 or a return
// to the window finds the new tree, and the watch follows it there.
void TestIndexTab::followsARepointedServerFolder() {
    QFETCH(bool, activation);
    for (const char* tree : {"one", "two"}) {
        const QString envir = QStringLiteral("trees/%1/Mir200/Envir/").arg(QLatin1String(tree));
        writeFile(envir + "MapQuest_def/QManage.txt", CrLf({"[@Login]", "#ACT", "MOV N1 1"}));
        writeFile(envir + "QuestDiary/a.txt", CrLf({"[@main]", "#ACT", tree == std::string("one") ? "MOV P11 1" : "MOV P12 1"}));
    }
    const QString server = path("d/Mirserver");
    QVERIFY(QDir(server).removeRecursively());
    QVERIFY(QFile::link(path("trees/one"), server));
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    QVERIFY(view->index()->Find("P11"));

    QVERIFY(QFile::remove(server));
    QVERIFY(QFile::link(path("trees/two"), server));
    if (activation) {
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
    } else {
        form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet3);
        QTest::mouseClick(view->refreshButton, Qt::LeftButton);
    }
    QTRY_VERIFY(view->index()->Find("P12") && !view->runner().running());
    QVERIFY(!view->index()->Find("P11"));

    // Written in the second tree, told by the system alone.
    writeFile(QStringLiteral("trees/two/Mir200/Envir/QuestDiary/b.txt"), CrLf({"[@b]", "#ACT", "MOV P13 1"}));
    QTRY_VERIFY_WITH_TIMEOUT(view->index()->Find("P13"), 10000);
}

// A change to a script re-indexes it: asked for (as a notification or the window becoming
// active does) and through a real notification of a file written in a watched folder. The view
// stays on the name shown, with the role filter as it was, and the status says what changed.
void TestIndexTab::followsChangedScripts() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    type(QStringLiteral("P11"));
    view->roleBox->setCurrentIndex(1);  // 读
    QCOMPARE(view->placeModel()->rowCount(), 2);

    const QString envir = QStringLiteral("d/Mirserver/Mir200/Envir/");
    writeFile(envir + "QuestDiary/a.txt",
              CrLf({"[@main]", "#IF", "EQUAL P11 1", "#ACT", "MOV P011 5", "MOV D3 <$STR(P11)>", "SMALL N12 1",
                    "MOV A<$STR(S$x)> 1", "CALCVAR HUMAN " + kGbkJiFen + " + 1", "#IF", "EQUAL P11 9", "#SAY",
                    kGbkTianXia + "<$STR(A10)>\\"}));
    view->followChanges();
    QVERIFY(view->runner().running());
    QVERIFY(!view->progressBar->isVisible());
    QTRY_COMPARE(view->placeModel()->rowCount(), 3);
    QCOMPARE(view->nameView->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("P11"));
    QCOMPARE(view->roleBox->currentIndex(), 1);
    QVERIFY2(view->summaryLabel->text().contains(QStringLiteral("改动 1 个脚本")), qPrintable(view->summaryLabel->text()));
    QVERIFY(view->summaryLabel->text().contains(QStringLiteral("已更新 ")));

    // Nothing changed: nothing new is shown.
    const IndexPtr shown = view->index();
    view->followChanges();
    QTRY_VERIFY(!view->runner().running());
    QCOMPARE(view->index(), shown);

    // Written by another program into a new folder: the notification re-indexes.
    QVERIFY(QDir().mkpath(path(envir + "QuestDiary/new")));
    QTest::qWait(200);
    writeFile(envir + "QuestDiary/new/b.txt", CrLf({"[@b]", "#IF", "EQUAL P11 2"}));
    QTRY_COMPARE_WITH_TIMEOUT(view->placeModel()->rowCount(), 4, 10000);
    QVERIFY(view->index()->files.size() == shown->files.size() + 1);

    // Held by an editor in the middle of a save: unreadable, and read once it is let go, with no
    // notification of that.
    const QByteArray held = QFile::encodeName(path(envir + "QuestDiary/new/b.txt"));
    const int fd = ::open(held.constData(), O_RDWR);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    writeFile(envir + "QuestDiary/new/b.txt", CrLf({"[@b]", "#IF", "EQUAL P11 2", "EQUAL P11 3"}));
    QTRY_VERIFY_WITH_TIMEOUT(tolvane::present::HasUnreadableFile(*view->index()), 10000);
    QCOMPARE(view->placeModel()->rowCount(), 3);
    // The finding in the window's words; the system's own reason stays as it gives it.
    QStringList unreadable;
    for (int row = 0; row < view->findingModel()->rowCount(); ++row)
        if (view->findingModel()->index(row, FindingModel::Kind).data().toString() == QStringLiteral("无法读取"))
            unreadable.append(view->findingModel()->index(row, FindingModel::Text).data().toString());
    QCOMPARE(unreadable.size(), 1);
    QVERIFY2(unreadable.front().startsWith(QStringLiteral("无法打开文件“")), qPrintable(unreadable.front()));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    QTRY_COMPARE_WITH_TIMEOUT(view->placeModel()->rowCount(), 5, 10000);

    // Told which script changed, as the watcher tells it: the path reaches the re-index, which
    // reads that one file.
    QTRY_VERIFY(!view->runner().running());
    const std::string named =
        tolvane::platform::FileSystem().NativePath("D:\\Mirserver\\Mir200\\Envir\\QuestDiary\\new\\b.txt");
    auto told = std::make_shared<std::vector<std::string>>();
    auto toldMutex = std::make_shared<std::mutex>();
    view->runner().setBuilder([told, toldMutex](const std::string& root, const tolvane::index::IndexOptions& options) {
        if (options.changes) {
            std::lock_guard lock(*toldMutex);
            told->insert(told->end(), options.changes->begin(), options.changes->end());
        }
        return tolvane::index::BuildIndex(root, options);
    });
    writeFile(envir + "QuestDiary/new/b.txt", CrLf({"[@b]", "#IF", "EQUAL P11 2", "EQUAL P11 3", "EQUAL P11 4"}));
    view->changesTold({{named}, false});
    QTRY_COMPARE_WITH_TIMEOUT(view->placeModel()->rowCount(), 6, 10000);
    QCOMPARE(view->index()->filesRead, 1u);
    std::lock_guard lock(*toldMutex);
    QVERIFY(std::find(told->begin(), told->end(), named) != told->end());
}

void TestIndexTab::freeNumbersAndTheirWarning() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet3);

    view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf("P"), 0));
    QCOMPARE(view->freeEdit->text(), QStringLiteral("空闲（P0–P999）：0-10, 12-29, 31-999"));
    QVERIFY(view->warningLabel->isHidden());
    QTest::mouseClick(view->copyButton, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0-10, 12-29, 31-999"));

    // A computed A name makes the A family's free numbers uncertain.
    view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf("A"), 0));
    QCOMPARE(view->freeEdit->text(), QStringLiteral("空闲（A0–A999）：0-9, 11-999"));
    QVERIFY(view->warningLabel->isVisible());
    QVERIFY2(view->warningLabel->text().contains(QStringLiteral("这些编号不一定空闲")),
             qPrintable(view->warningLabel->text()));

    view->familyView->setCurrentIndex(view->familyModel()->index(view->familyModel()->rowOf("HUMAN"), 0));
    QVERIFY(!view->copyButton->isEnabled());
}

void TestIndexTab::editorCommand_data() {
    QTest::addColumn<QString>("editorTemplate");  // "": the default program
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");  // {file} stands for the script's path
    QTest::newRow("VS Code") << "code --goto {file}:{line}:{column}" << "code"
                             << QStringList{"--goto", "{file}:3:7"};
    QTest::newRow("quoted program with blanks") << R"("/opt/my editor/ed" -n{line} {file})" << "/opt/my editor/ed"
                                                << QStringList{"-n3", "{file}"};
    QTest::newRow("default program") << "" << "" << QStringList();
}

void TestIndexTab::editorCommand() {
    QFETCH(QString, editorTemplate);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();

    dialogs_->editorAnswer = editorTemplate;
    QTest::mouseClick(view->editorButton, Qt::LeftButton);
    QCOMPARE(dialogs_->editorAsked, QStringList{QString()});
    QCOMPARE(view->settings().editor, editorTemplate.toStdString());

    type(QStringLiteral("P11"));
    // The path as the system names it: here through the drive link.
    const QString script = QFile::decodeName(QByteArray::fromStdString(
        tolvane::platform::FileSystem().NativePath("D:\\Mirserver\\Mir200\\Envir\\QuestDiary\\a.txt")));
    QCOMPARE(QFileInfo(script).canonicalFilePath(), QFileInfo(path("d/Mirserver/Mir200/Envir/QuestDiary/a.txt")).canonicalFilePath());
    emit view->placeView->activated(view->placeModel()->index(0, PlaceModel::Text));
    if (program.isEmpty()) {
        QVERIFY(launcher_->started.empty());
        QCOMPARE(launcher_->opened.size(), std::size_t{1});
        QCOMPARE(launcher_->opened.front(), QUrl::fromLocalFile(script));
    } else {
        QVERIFY(launcher_->opened.empty());
        QCOMPARE(launcher_->started.size(), std::size_t{1});
        QCOMPARE(launcher_->started.front().program, program);
        QStringList expected = arguments;
        expected.replaceInStrings(QStringLiteral("{file}"), script);
        QCOMPARE(launcher_->started.front().arguments, expected);
    }
    QVERIFY(dialogs_->errors.empty());

    // The template is remembered: a new window uses it.
    form_.reset();
    TForm1& again = makeForm();
    QCOMPARE(again.indexView()->settings().editor, editorTemplate.toStdString());
}

void TestIndexTab::findingOpensItsLine() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    dialogs_->editorAnswer = QStringLiteral("ed -l {line} {file}");
    view->editEditorCommand();

    // P30 is written in Npc_def and read nowhere.
    const FindingModel* findings = view->findingModel();
    const int row = Column(findings, FindingModel::File).indexOf(QStringLiteral("Npc_def/n.txt"));
    QVERIFY(row >= 0);
    QCOMPARE(findings->index(row, FindingModel::Kind).data().toString(), QStringLiteral("只写未读"));
    QCOMPARE(findings->index(row, FindingModel::Line).data().toInt(), 3);
    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet3);
    view->pages->setCurrentWidget(view->findingPage);
    emit view->findingView->activated(findings->index(row, FindingModel::Text));
    QCOMPARE(launcher_->started.size(), std::size_t{1});
    const QStringList args = launcher_->started.front().arguments;
    QCOMPARE(launcher_->started.front().program, QStringLiteral("ed"));
    QCOMPARE(args.size(), 3);
    QCOMPARE(args.mid(0, 2), (QStringList{"-l", "3"}));
    QCOMPARE(QFileInfo(args[2]).canonicalFilePath(),
             QFileInfo(path("d/Mirserver/Mir200/Envir/Npc_def/n.txt")).canonicalFilePath());
    // The context menu's 打开脚本 does the same.
    view->findingView->setCurrentIndex(findings->index(row, FindingModel::Text));
    auto* open = view->findingView->findChild<QAction*>(QStringLiteral("idx_open_finding"));
    QVERIFY(open && open->isEnabled());
    open->trigger();
    QCOMPARE(launcher_->started.size(), std::size_t{2});
    QCOMPARE(launcher_->started.back().arguments, args);

    // An editor that does not start is reported.
    launcher_->succeed = false;
    emit view->findingView->activated(findings->index(row, FindingModel::Text));
    QCOMPARE(dialogs_->errors.size(), std::size_t{1});
    QCOMPARE(dialogs_->errors.front().text, QStringLiteral("无法启动编辑器“ed”。请点“编辑器…”检查命令。"));
}

void TestIndexTab::statusTextAfterAScan() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    // N12, S$x, A10 and P30 are used, but the table leaves them out.
    const QRegularExpression expected(QStringLiteral(
        "^变量 7 个 · 脚本 3 个 · \\d+\\.\\d\\d 秒　另有 4 个已用变量不在本表中，见“变量索引”$"));
    QVERIFY2(expected.match(form.stat1->currentMessage()).hasMatch(), qPrintable(form.stat1->currentMessage()));

    // With nothing left out, the scan's own text alone.
    writeFile("d/Mirserver/Mir200/Envir/QuestDiary/a.txt", CrLf({"MOV P11 1"}));
    QVERIFY(QFile::remove(path("d/Mirserver/Mir200/Envir/Npc_def/n.txt")));
    scan();
    QVERIFY2(QRegularExpression(QStringLiteral("^变量 3 个 · 脚本 3 个 · \\d+\\.\\d\\d 秒$"))
                 .match(form.stat1->currentMessage())
                 .hasMatch(),
             qPrintable(form.stat1->currentMessage()));
}

void TestIndexTab::engineChoiceIsRemembered() {
    writeServer();
    QFile(path("home/.config/tolvane/settings.ini")).remove();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    // Found from the server's files by default: none of them names an engine here, so the
    // widest ranges count and the summary says so. Each engine with what it means.
    QCOMPARE(view->engineBox->currentText(), QStringLiteral("自动识别"));
    QCOMPARE(view->engineBox->itemText(view->engineBox->findText(QStringLiteral("gom"), Qt::MatchStartsWith)),
             QStringLiteral("gom — GOM、GEE"));
    QCOMPARE(view->index()->engine, std::string("wide"));
    QVERIFY2(view->summaryLabel->text().contains(QStringLiteral("引擎：未知，按各类最宽的范围（可能是 classic、blue、hero、gom、996、lf）")),
             qPrintable(view->summaryLabel->text()));

    // Choosing an engine indexes again with it.
    const int classic = view->engineBox->findText(QStringLiteral("classic"), Qt::MatchStartsWith);
    view->engineBox->setCurrentIndex(classic);
    emit view->engineBox->activated(classic);
    QVERIFY(view->runner().running());
    QTRY_VERIFY(!view->runner().running());
    QCOMPARE(view->index()->engine, std::string("classic"));
    type(QStringLiteral("P11"));
    QCOMPARE(view->answerLabel->text(),
             QStringLiteral("P11 已使用 · 3 处（写 1 · 读 2） · 超出 classic 引擎的范围（P0–P9） · 首次写入：QuestDiary/a.txt [@main]"));

    QFile settings(path("home/.config/tolvane/settings.ini"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // Kept for this server folder only.
    const QByteArray written = settings.readAll();
    QVERIFY2(written.contains("[engines-by-folder]\nclassic = "), written.constData());
    form_.reset();
    QCOMPARE(makeForm().indexView()->engineBox->currentText(), QStringLiteral("classic — 1.76 及其衍生版"));

    // A file only 996 ships: found by itself on a folder with no choice of its own.
    form_.reset();
    QFile(path("home/.config/tolvane/settings.ini")).remove();
    QFile setup(path("d/Mirserver/Mir200/Setup.json"));
    QVERIFY(setup.open(QIODevice::WriteOnly));
    setup.close();
    IndexView* found = makeForm().indexView();
    scan();
    QTRY_VERIFY(found->index() != nullptr);
    QCOMPARE(found->index()->engine, std::string("996"));
    QVERIFY2(found->summaryLabel->text().contains(QStringLiteral("引擎：996（自动识别：Mir200\\Setup.json）")),
             qPrintable(found->summaryLabel->text()));
}

void TestIndexTab::cancelKeepsTheOldIndex() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    const IndexPtr before = view->index();

    BlockingBuilder blocking;
    view->runner().setBuilder(blocking.builder());
    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet3);
    QTest::mouseClick(view->refreshButton, Qt::LeftButton);
    QVERIFY(view->runner().running());
    QVERIFY(view->progressBar->isVisible());
    QVERIFY(view->cancelButton->isVisible());
    QTRY_VERIFY(*blocking.started);
    // The window answers meanwhile.
    type(QStringLiteral("P23"));
    QCOMPARE(view->answerLabel->text(), QStringLiteral("P23 未使用"));

    QTest::mouseClick(view->cancelButton, Qt::LeftButton);
    QTRY_VERIFY(!view->runner().running());
    QVERIFY(*blocking.sawCancel);
    QCOMPARE(view->index(), before);
    QVERIFY(!view->progressBar->isVisible());
    QVERIFY(!view->cancelButton->isVisible());
    QCOMPARE(view->summaryLabel->text(), QStringLiteral("已取消，仍是上一次的结果"));

    // A new run that is not cancelled replaces it.
    view->runner().setBuilder(tolvane::index::BuildIndex);
    view->refresh();
    QTRY_VERIFY(!view->runner().running());
    QVERIFY(view->index() != before);
}

void TestIndexTab::closeDuringARun() {
    writeServer();
    TForm1& form = makeForm();
    BlockingBuilder blocking;
    form.indexView()->runner().setBuilder(blocking.builder());
    form.btn1->click();
    QTRY_VERIFY(*blocking.started);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    testers_.clear();
    form_.reset();  // waits for the run's thread
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(*blocking.sawCancel);
}

void TestIndexTab::separateWindow() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    const QRect pageControl = form.rzpgcntrl1->geometry();
    QVERIFY(!form.indexWindow());

    // An answer too long for the tab's line: whole as its tooltip, and a click opens the window.
    type(QStringLiteral("HUMAN 一个很长很长的变量名字的一部分，没有哪个变量的名字里有这一段文字"));
    QVERIFY(view->answerLabel->cut());
    QCOMPARE(view->answerLabel->toolTip(), view->answerLabel->text());
    QTest::mouseClick(view->answerLabel, Qt::LeftButton);
    IndexWindow* window = form.indexWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(view->window(), window);
    window->resize(1000, 700);
    QTRY_COMPARE(window->size(), QSize(1000, 700));
    QTRY_VERIFY(view->width() > 900 && view->height() > 600);
    window->showMaximized();
    QCOMPARE(form.rzpgcntrl1->geometry(), pageControl);

    // Ctrl+F there focuses its search field, and the view answers as before.
    view->familyView->setFocus();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(view->searchEdit->hasFocus());
    type(QStringLiteral("P11"));
    QCOMPARE(view->placeModel()->rowCount(), 3);

    // Esc in the search field closes the window, which puts the view back into its tab.
    QTest::keyClick(view->searchEdit, Qt::Key_Escape);
    QTRY_COMPARE(view->window(), static_cast<QWidget*>(&form));
    QVERIFY(!form.indexWindow());
    QCOMPARE(view->parentWidget(), form.ItemTabSheet3);
    QCOMPARE(view->windowButton->text(), QStringLiteral("单独窗口"));
}

// The index window opens at its first size, shows many references, fits large counts, and
// opens again where it was, splitters included, when the program ended with it open.
void TestIndexTab::indexWindowHasRoomAndRemembersItsPlace() {
    writeServer();
    // P7 has 100000 references: its count is shown whole.
    QByteArray many = "[@main]\r\n#ACT\r\n";
    for (int i = 0; i < 100000; ++i) many += "MOV P7 1\r\n";
    writeFile(QStringLiteral("d/Mirserver/Mir200/Envir/QuestDiary/每日活动/每日签到奖励脚本.txt"), many);
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    QCOMPARE(view->screen()->availableGeometry().size(), QSize(1280, 800));
    QTest::mouseClick(view->windowButton, Qt::LeftButton);
    IndexWindow* window = form.indexWindow();
    QVERIFY(window);
    QTRY_COMPARE(window->size(), QSize(1100, 700));
    type(QStringLiteral("P7"));
    QTRY_VERIFY(view->placeView->viewport()->height() / view->placeView->verticalHeader()->defaultSectionSize() >= 20);
    // The file column takes the room there is: the path shows whole.
    const QString file = view->placeModel()->index(0, PlaceModel::File).data().toString();
    QVERIFY2(view->placeView->fontMetrics().horizontalAdvance(file) > 170, qPrintable(file));
    QTRY_VERIFY2(view->placeView->horizontalHeader()->sectionSize(PlaceModel::File) >=
                     view->placeView->fontMetrics().horizontalAdvance(file),
                 qPrintable(file));
    const int places = view->nameView->horizontalHeader()->sectionSize(NameModel::Places);
    QVERIFY2(places >= view->nameView->fontMetrics().horizontalAdvance(QStringLiteral("100000")), qPrintable(QString::number(places)));

    window->resize(1000, 650);
    QTRY_COMPARE(window->size(), QSize(1000, 650));
    view->splitter->setSizes({150, 250, 560});
    const QList<int> splitters = view->splitter->sizes();
    QVERIFY(form.close());
    QFile settings(path("home/.config/tolvane/settings.ini"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray saved = settings.readAll();
    QVERIFY2(saved.contains("[index-window]") && saved.contains("width = 1000") && saved.contains("open = yes"),
             saved.constData());

    testers_.clear();
    form_.reset();
    TForm1& again = makeForm();
    QTRY_VERIFY(again.indexWindow() && again.indexWindow()->isVisible());
    QTRY_COMPARE(again.indexWindow()->size(), QSize(1000, 650));
    QCOMPARE(again.indexView()->splitter->sizes(), splitters);
    // Not a blank page: it indexes the server folder shown, or says what to choose.
    QTRY_VERIFY2(again.indexView()->index() != nullptr || again.indexView()->summaryLabel->text().startsWith(QStringLiteral("无法建立索引：")),
                 qPrintable(again.indexView()->summaryLabel->text()));
    // Put back by hand, the tab has its own layout: the families' 已用 and the names' counts show.
    QTest::mouseClick(again.indexView()->windowButton, Qt::LeftButton);
    IndexView* back = again.indexView();
    QTRY_COMPARE(back->window(), static_cast<QWidget*>(&again));
    again.rzpgcntrl1->setCurrentWidget(again.ItemTabSheet3);
    QTRY_VERIFY(back->familyView->isVisible());
    auto shows = [](QTableView* table, int column) {
        const QHeaderView* header = table->horizontalHeader();
        return header->sectionViewportPosition(column) + header->sectionSize(column) <= table->viewport()->width() + 1;
    };
    QTRY_VERIFY2(shows(back->familyView, FamilyModel::Used), qPrintable(QString::number(back->familyView->viewport()->width())));
    QVERIFY2(shows(back->nameView, NameModel::Reads), qPrintable(QString::number(back->nameView->viewport()->width())));
    // It stays in the tab next time.
    testers_.clear();
    form_.reset();
    TForm1& third = makeForm();
    QTest::qWait(50);
    QVERIFY(!third.indexWindow());
}

// The Mir200 folder itself: no index, and the old server's index is not shown for it.
void TestIndexTab::notAServerFolder() {
    writeServer();
    TForm1& form = makeForm();
    scan();
    IndexView* view = form.indexView();
    type(QStringLiteral("P11"));
    const QString mir200 = QDir::toNativeSeparators(path("d/Mirserver/Mir200"));
    dialogs_->answers.append(mir200);
    form.btn_selectRoot->click();
    QTest::mouseClick(view->refreshButton, Qt::LeftButton);
    QVERIFY(!view->runner().running());
    QVERIFY(!view->index());
    QCOMPARE(view->familyModel()->rowCount(), 0);
    QCOMPARE(view->placeModel()->rowCount(), 0);
    QCOMPARE(view->answerLabel->text(), QStringLiteral("P11：还没有索引，请点“刷新”"));
    const QString summary = view->summaryLabel->text();
    QVERIFY2(summary.startsWith(QStringLiteral("无法建立索引：")) && summary.contains(path("d/Mirserver")),
             qPrintable(summary));
    // In the user's words, with the folder to choose.
    QCOMPARE(summary, QStringLiteral("无法建立索引：“%1” 不是服务端文件夹（其中没有 Mir200\\Envir 文件夹）；请选择包含 Mir200 的文件夹“%2”。")
                          .arg(mir200, QDir::toNativeSeparators(path("d/Mirserver"))));
}

void TestIndexTab::controlsHaveAccessibleNames() {
    TForm1& form = makeForm();
    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet3);
    const QList<QWidget*> controls = form.indexView()->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* w : controls) {
        if (!w->inherits("QAbstractButton") && !w->inherits("QLineEdit") && !w->inherits("QComboBox") &&
            !w->inherits("QAbstractItemView") && !w->inherits("QProgressBar"))
            continue;
        if (w->inherits("QHeaderView") || w->inherits("QTableCornerButton") ||
            w->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        // Parts of a compound control (a line edit's clear button) go by the control's name.
        if (w->parentWidget() && (w->parentWidget()->inherits("QComboBox") || w->parentWidget()->inherits("QLineEdit") ||
                                  w->parentWidget()->inherits("QComboBoxPrivateContainer")))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        QVERIFY(face);
        QVERIFY2(!face->text(QAccessible::Name).isEmpty(),
                 qPrintable(w->metaObject()->className() + QStringLiteral(" ") + w->objectName()));
        ++checked;
    }
    QVERIFY(checked >= 14);
}

void TestIndexTab::qtTranslationsForTheLocale() {
    QTranslator* translator = InstallQtTranslations(*qApp, QLocale(QLocale::Chinese, QLocale::China));
    QVERIFY2(translator, "qtbase_zh_CN.qm (qt6-translations-l10n) not found");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestIndexTab test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_index.moc"
