// The window, driven headless. Drive letters are mapped through a temporary WINEPREFIX:
// D: and C: point at folders of the test's own, so the scans read fixture trees and the dump
// file lands where the test can read it.
#include <locale.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "dialogs.h"
#include "fake_dialogs.h"
#include "form1.h"
#include "grid_view.h"

namespace {

// GBK bytes of the Chinese names in the fixtures.
const QByteArray kGbkMingZi("\xC3\xFB\xD7\xD6");          // 名字
const QByteArray kGbkJiFen("\xBB\xFD\xB7\xD6");           // 积分
const QByteArray kGbkBangHui("\xB0\xEF\xBB\xE1");         // 帮会
const QByteArray kGbkQuanFu("\xC8\xAB\xB7\xFE");          // 全服
const QByteArray kGbkChuanSongShi("\xB4\xAB\xCB\xCD\xCA\xAF");  // 传送石

const QString kTitle = QStringLiteral("Tolvanewindowtest");  // from this program's file name

const QStringList kHelpLines = {
    QStringLiteral("物品触发是：在游戏中使用一个物品的同时会触发一个特定的脚本段。"),
    QStringLiteral("具体设置是在：物品数据库 (StdItems.db)内，物品类型 (StdMode)  设置为31的"),
    QStringLiteral("物品就能触发事件。该"),
    QStringLiteral("物"),
    QStringLiteral("品的 Anicount 的值为触发序号。"),
    QStringLiteral("触发的脚本:Market_def\\Qfunction-0.txt内的:  [@StdModeFunc序号]  段。"),
    QStringLiteral("比如物品的Anicount设置为  35  那么使用该物品就会触发    "),
    QStringLiteral("[@StdModeFunc35]   这个脚本段。"),
    QString(),
    QStringLiteral("使用帮助："),
    QStringLiteral("在版本的编写过程中，需要实现更多的特色功能需要运用到大量的变量。"),
    QString(),
    QStringLiteral("当我们在修改别人的版本的时候：却不清楚哪些变量已经使用了。如果变量"),
    QStringLiteral("被重复。"),
    QString(),
    QStringLiteral("如果变量已经使用了，我们却在用这个变量去编写功能就很容易埋下隐患。"),
    QString(),
    QStringLiteral("物品触发也是如此，这个软件可以检测出哪些变量已经被使用。"),
    QString(),
    QStringLiteral("表格中列出来的变量就是已经使用了的，"),
    QString(),
    QString(),
};

// The grid's cells of one column below the header row.
QStringList DataColumn(const StringGridModel* model, int column) {
    QStringList cells;
    for (int row = 1; row < model->gridRowCount(); ++row) cells.append(model->cellText(column, row));
    return cells;
}

QStringList Padded(QStringList cells, int rows) {
    while (cells.size() < rows) cells.append(QString());
    return cells;
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpState();
    void controlGeometry_data();
    void controlGeometry();
    void tabOrder();
    void resizingMovesOnlyStatusBar_data();
    void resizingMovesOnlyStatusBar();

    void variableScanFillsTableAndDump();
    void scanFailures_data();
    void scanFailures();
    void systemTextInTheUsersLanguage();
    void applicationTitle_data();
    void applicationTitle();

    void triggerListing_data();
    void triggerListing();

    void folderChoice();
    void pickerStartsAtDesktop_data();
    void pickerStartsAtDesktop();

    void commandsClickedDuringTheWalk();
    void closeDuringScanWaitsForTheEnd();
    void ctrlCCopiesSelectedCells();

private:
    // Writes `bytes` to a file below the fixture root; `relative` uses "/".
    void writeFile(const QString& relative, const QByteArray& bytes);
    QString path(const QString& relative) const { return root_->filePath(relative); }
    void writeSampleServer();
    TForm1& makeForm();

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<TForm1> form_;
    FakeDialogs* dialogs_ = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

void TestWindow::init() {
    root_ = std::make_unique<QTemporaryDir>();
    MakeDrives(*root_);
}

void TestWindow::cleanup() {
    testers_.clear();
    form_.reset();
    dialogs_ = nullptr;
    root_.reset();
}

void TestWindow::writeFile(const QString& relative, const QByteArray& bytes) { WriteTestFile(path(relative), bytes); }

// D:\Mirserver with a script in every source folder, names of every column, a duplicate, a
// number and a line that names nothing.
void TestWindow::writeSampleServer() {
    const QString envir = QStringLiteral("d/Mirserver/Mir200/Envir/");
    writeFile(envir + "Market_def/npc.txt",
              CrLf({"[@main]", "#IF", "CHECK S$" + kGbkMingZi + " 1", "EQUAL S$" + kGbkMingZi + " 1",
                    "#ACT", "MOV N1 5", "inc n5 1", "CALCVAR HUMAN " + kGbkJiFen + " + 1",
                    "MOV 3 0"}));
    writeFile(envir + "Market_def/Qfunction-0.txt", CrLf({"[@StdModeFunc1]", "MOV A1 0"}));
    writeFile(envir + "QuestDiary/sub/q.txt",
              CrLf({"mov N1 7", "CALCVAR GUILD " + kGbkBangHui + " + 1",
                    "CALCVAR GLOBAL " + kGbkQuanFu + " = 1"}));
    writeFile(envir + "Robot_def/r.txt",
              CrLf({"DEC P7 1", "EQUAL I2 3", "MOV D1 2", "INC M3 1", "MOV G2 1"}));
    writeFile(envir + "MapQuest_def/QManage.txt", CrLf({"[@Login]", "MOV N1 1"}));
}

const QList<QStringList> kSampleColumns = {
    {QStringLiteral("S$名字")}, {"N1", "N5"}, {"M3"}, {"D1"}, {"I2"}, {"P7"}, {"G2"}, {"A1"},
    {QStringLiteral("积分")}, {QStringLiteral("帮会")}, {QStringLiteral("全服")}, {},
};

TForm1& TestWindow::makeForm() {
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TForm1>(std::move(dialogs));
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(form_->varModel()),
                                      static_cast<QAbstractItemModel*>(form_->stdModeModel())})
        testers_.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get())) qWarning("window not exposed");
    return *form_;
}

void TestWindow::startUpState() {
    TForm1& form = makeForm();
    QCOMPARE(form.windowTitle(), QStringLiteral("Tolvane"));
    QCOMPARE(form.size(), QSize(662, 418));
    QCOMPARE(form.pos(), QPoint(185, 0));
    QVERIFY(!form.windowIcon().isNull());

    const VarTableModel* vars = form.varModel();
    const QStringList headers = {
        QStringLiteral(" S变量"), QStringLiteral(" N变量"), QStringLiteral(" M变量"),
        QStringLiteral(" D变量"), QStringLiteral(" I变量"), QStringLiteral(" P变量"),
        QStringLiteral(" G变量"), QStringLiteral(" A变量"), QStringLiteral(" Human"),
        QStringLiteral(" Guild"), QStringLiteral(" Global"), QStringLiteral("逻辑变量"),
    };
    QCOMPARE(vars->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(vars->cellText(c, 0), headers[c]);
        QCOMPARE(DataColumn(vars, c), QStringList{QString()});
    }
    QCOMPARE(vars->gridRowCount(), 2);
    QCOMPARE(form.stdModeModel()->cellText(0, 0), QStringLiteral("StdMode31"));
    QCOMPARE(form.stdModeModel()->gridRowCount(), 5);
    QCOMPARE(DataColumn(form.stdModeModel(), 0), QStringList(4, QString()));

    const int widths[] = {50, 50, 50, 50, 50, 50, 50, 50, 80, 80, 80, 60};
    for (int c = 0; c < 12; ++c) QCOMPARE(form.RzVarTabel->columnWidth(c), widths[c]);
    QCOMPARE(form.RzStdMod31->columnWidth(0), 146);
    QCOMPARE(form.RzVarTabel->rowHeight(0), 18);
    QCOMPARE(form.RzStdMod31->rowHeight(0), 18);
    QVERIFY(!(vars->flags(vars->index(0, 0)) & Qt::ItemIsEditable));

    QCOMPARE(form.edt_RootPath->text(), QStringLiteral("D:\\Mirserver"));
    QVERIFY(form.edt_RootPath->isReadOnly());
    QCOMPARE(form.state().ServerRoot, std::string("D:\\Mirserver\\"));
    QCOMPARE(form.rzgrpbx1->title(), QStringLiteral("服务端目录"));
    QCOMPARE(form.rzpgcntrl1->currentWidget(), form.ItemTabSheet1);
    QCOMPARE(form.rzpgcntrl1->tabText(0), QStringLiteral("变量占用查询"));
    QCOMPARE(form.rzpgcntrl1->tabText(1), QStringLiteral("物品触发占用查询"));
    QCOMPARE(form.btn1->text(), QStringLiteral("开始检测"));
    QCOMPARE(form.btn2->text(), QStringLiteral("检测"));
    QCOMPARE(form.btn_selectRoot->text(), QStringLiteral("选择服务端"));
    QCOMPARE(form.lbl1->text(), QStringLiteral("物品触发详解及使用帮助"));

    QStringList memoLines;
    for (QTextBlock b = form.mmo1->document()->begin(); b.isValid(); b = b.next())
        memoLines.append(b.text());
    QCOMPARE(memoLines, kHelpLines);
    QVERIFY(form.mmo1->isReadOnly());
    QCOMPARE(form.mmo1->palette().color(QPalette::Base),
             form.mmo1->palette().color(QPalette::ToolTipBase));

    QVERIFY(form.stat1->isSizeGripEnabled());
    QVERIFY(dialogs_->errors.empty());
}

void TestWindow::controlGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    auto row = [](const char* name, const char* parent, QRect r) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << r;
    };
    row("rzgrpbx1", "Form1", {0, 0, 660, 57});
    row("edt_RootPath", "rzgrpbx1", {1, 17, 562, 21});
    row("rzpgcntrl1", "Form1", {4, 60, 655, 341});
    row("RzVarTabel", "ItemTabSheet1", {0, 0, 655, 268});
    row("btn1", "ItemTabSheet1", {252, 274, 153, 33});
    row("RzStdMod31", "ItemTabSheet2", {3, 3, 158, 273});
    row("btn2", "ItemTabSheet2", {3, 282, 158, 25});
    row("mmo1", "ItemTabSheet2", {176, 42, 476, 265});
    row("lbl1", "ItemTabSheet2", {256, 12, 289, 24});
    row("btn_selectRoot", "Form1", {569, 17, 85, 21});
    row("stat1", "Form1", {0, 396, 662, 22});
}

void TestWindow::controlGeometry() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    TForm1& form = makeForm();
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->geometry(), geometry);
}

void TestWindow::tabOrder() {
    TForm1& form = makeForm();
    const QList<QWidget*> expected = {form.edt_RootPath, form.rzpgcntrl1, form.RzVarTabel, form.btn1,
                                      form.RzStdMod31,   form.btn2,       form.mmo1,
                                      form.btn_selectRoot};
    QList<QWidget*> chain;
    QWidget* w = form.edt_RootPath;
    do {
        for (QWidget* candidate : expected)
            if ((w == candidate || w == candidate->focusProxy()) &&
                (chain.isEmpty() || chain.back() != candidate))
                chain.append(candidate);
        w = w->nextInFocusChain();
    } while (w != form.edt_RootPath);
    QCOMPARE(chain, expected);
}

void TestWindow::resizingMovesOnlyStatusBar_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(1000, 700);
    QTest::newRow("smaller than the controls") << QSize(300, 200);
    QTest::newRow("wider only") << QSize(900, 418);
}

void TestWindow::resizingMovesOnlyStatusBar() {
    QFETCH(QSize, size);
    TForm1& form = makeForm();
    QList<QPair<QWidget*, QRect>> before;
    for (QWidget* w : form.findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && w != form.stat1) before.append({w, w->geometry()});

    form.resize(size);
    QTRY_COMPARE(form.size(), size);
    QCOMPARE(form.stat1->geometry(), QRect(0, size.height() - 22, size.width(), 22));
    for (const auto& [widget, geometry] : before) {
        if (widget->geometry() != geometry)
            QFAIL(qPrintable(widget->objectName() + " moved or grew"));
    }
}

void TestWindow::variableScanFillsTableAndDump() {
    writeSampleServer();
    TForm1& form = makeForm();
    // A stale dump must be replaced, not appended to.
    writeFile("c/Varr.txt", "OLD\r\n");

    for (int run = 1; run <= 2; ++run) {
        QTest::mouseClick(form.btn1, Qt::LeftButton);
        const VarTableModel* vars = form.varModel();
        QCOMPARE(vars->gridRowCount(), 3);
        for (int c = 0; c < 12; ++c) QCOMPARE(DataColumn(vars, c), Padded(kSampleColumns[c], 2));
        QCOMPARE(vars->cellText(11, 0), QStringLiteral("逻辑变量"));
    }
    QVERIFY(dialogs_->errors.empty());

    QFile dump(path("c/Varr.txt"));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QCOMPARE(dump.readAll(),
             CrLf({"A1", "D1", "G2", "GLOBAL " + kGbkQuanFu, "GUILD " + kGbkBangHui,
                   "HUMAN " + kGbkJiFen, "I2", "M3", "N1", "N5", "P7", "S$" + kGbkMingZi}));
}

void TestWindow::scanFailures_data() {
    QTest::addColumn<bool>("removeQManage");
    QTest::addColumn<bool>("dumpDriveMissing");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<bool>("tableFilled");
    QTest::newRow("missing QManage.txt")
        << true << false
        << QStringLiteral("Cannot open file \"%1/d/Mirserver/Mir200/Envir/MapQuest_def/QManage.txt\". ")
        << false;
    QTest::newRow("dump cannot be created")
        << false << true << QStringLiteral("Cannot create file \"%1/prefix/dosdevices/c:/Varr.txt\". ") << true;
}

void TestWindow::scanFailures() {
    QFETCH(bool, removeQManage);
    QFETCH(bool, dumpDriveMissing);
    QFETCH(QString, messageStart);
    QFETCH(bool, tableFilled);
    // Messages show the native path, as the file system names it.
    messageStart = messageStart.arg(QFileInfo(root_->path()).canonicalFilePath());
    writeSampleServer();
    TForm1& form = makeForm();
    // A first scan fills the table, so a failing one has something to empty.
    form.btn1->click();
    QCOMPARE(form.varModel()->gridRowCount(), 3);
    QVERIFY(dialogs_->errors.empty());

    if (removeQManage) QVERIFY(QFile::remove(path("d/Mirserver/Mir200/Envir/MapQuest_def/QManage.txt")));
    if (dumpDriveMissing) {
        QVERIFY(QFile::remove(path("prefix/dosdevices/c:")));
        QVERIFY(QFile::link(path("no-such-folder"), path("prefix/dosdevices/c:")));
    }
    QTest::mouseClick(form.btn1, Qt::LeftButton);

    QCOMPARE(dialogs_->errors.size(), std::size_t{1});
    const FakeDialogs::Error& error = dialogs_->errors.front();
    QCOMPARE(error.title, kTitle);
    QVERIFY2(error.text.startsWith(messageStart), qPrintable(error.text));
    QVERIFY2(error.text.size() > messageStart.size() + 1, qPrintable(error.text));  // the system's text
    QVERIFY2(error.text.endsWith(u'.') && !error.text.endsWith(QStringLiteral("..")),
             qPrintable(error.text));

    QCOMPARE(form.varModel()->gridRowCount(), 3);
    for (int c = 0; c < 12; ++c) {
        const QStringList expected = tableFilled ? Padded(kSampleColumns[c], 2) : QStringList(2, QString());
        QCOMPARE(DataColumn(form.varModel(), c), expected);
    }
    QVERIFY(form.isEnabled());
}

// The system's part of a message comes in the user's language, decoded.
void TestWindow::systemTextInTheUsersLanguage() {
    locale_t zh = newlocale(LC_ALL_MASK, "zh_CN.UTF-8", static_cast<locale_t>(0));
    if (!zh) QSKIP("the zh_CN.UTF-8 locale is not generated");
    freelocale(zh);
    const QByteArray oldAll = qgetenv("LC_ALL"), oldLanguage = qgetenv("LANGUAGE");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qunsetenv("LANGUAGE");
    TForm1& form = makeForm();
    form.btn1->click();  // no server at D:\Mirserver
    oldAll.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", oldAll);
    if (!oldLanguage.isNull()) qputenv("LANGUAGE", oldLanguage);
    QCOMPARE(dialogs_->errors.size(), std::size_t{1});
    const QString text = dialogs_->errors.front().text;
    QVERIFY2(text.endsWith(QStringLiteral("\". 没有那个文件或目录.")), qPrintable(text));
}

void TestWindow::applicationTitle_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/tolvane" << "tolvane";
    QTest::newRow("capitals after the first") << "/opt/x/TOLVANE" << "Tolvane";
    QTest::newRow("cut at the first dot") << "/opt/My.Tool.exe" << "My";
    QTest::newRow("dot in the folder only") << "/opt/v1.2/Scan" << "Scan";
    QTest::newRow("starts with a dot") << "/opt/.hidden" << "";
    QTest::newRow("first character kept") << "/opt/tOOL" << "tool";
    QTest::newRow("Chinese name") << QStringLiteral("/opt/检测ABC.exe") << QStringLiteral("检测abc");
}

void TestWindow::applicationTitle() {
    QFETCH(QString, program);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(program), title);
}

void TestWindow::triggerListing_data() {
    QTest::addColumn<std::optional<QByteArray>>("file");  // nothing: no file at all
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("messageStart");

    QTest::newRow("labels, duplicates and other lines")
        << std::optional<QByteArray>(CrLf({"[@main]", "[@StdModeFunc35]", "#IF",
                                           "[@StdModeFunc2] ; " + kGbkChuanSongShi,
                                           "[@StdModeFunc35]", "MOV S1 1"}))
        << QStringList{QStringLiteral("[@StdModeFunc2] ; 传送石"), QStringLiteral("[@StdModeFunc35]")}
        << QString();
    QTest::newRow("no label: the header alone")
        << std::optional<QByteArray>(CrLf({"[@main]", "MOV S1 1"})) << QStringList() << QString();
    // The rows of the earlier listing stay.
    QTest::newRow("file missing")
        << std::optional<QByteArray>() << QStringList{QStringLiteral("[@StdModeFunc7]")}
        << QStringLiteral("Cannot open file \"%1/d/Mirserver/Mir200/Envir/Market_def/Qfunction-0.txt\". ");
    // Control characters of a line show as the replacement character.
    QTest::newRow("control characters")
        << std::optional<QByteArray>(CrLf({"[@StdModeFunc3] \x1b]0;x\x07 \x7f"}))
        << QStringList{QStringLiteral("[@StdModeFunc3] \uFFFD]0;x\uFFFD \uFFFD")} << QString();
}

void TestWindow::triggerListing() {
    QFETCH(std::optional<QByteArray>, file);
    QFETCH(QStringList, lines);
    QFETCH(QString, messageStart);
    const QString triggerFile = QStringLiteral("d/Mirserver/Mir200/Envir/Market_def/Qfunction-0.txt");
    writeFile(triggerFile, CrLf({"[@StdModeFunc7]"}));
    TForm1& form = makeForm();
    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet2);
    QTest::mouseClick(form.btn2, Qt::LeftButton);
    QCOMPARE(DataColumn(form.stdModeModel(), 0), QStringList{QStringLiteral("[@StdModeFunc7]")});

    if (file)
        writeFile(triggerFile, *file);
    else
        QVERIFY(QFile::remove(path(triggerFile)));
    QTest::mouseClick(form.btn2, Qt::LeftButton);

    QCOMPARE(form.stdModeModel()->gridRowCount(), static_cast<int>(lines.size()) + 1);
    QCOMPARE(DataColumn(form.stdModeModel(), 0), lines);
    QCOMPARE(form.stdModeModel()->cellText(0, 0), QStringLiteral("StdMode31"));
    if (messageStart.isEmpty()) {
        QVERIFY(dialogs_->errors.empty());
    } else {
        QCOMPARE(dialogs_->errors.size(), std::size_t{1});
        QCOMPARE(dialogs_->errors.front().title, kTitle);
        messageStart = messageStart.arg(QFileInfo(root_->path()).canonicalFilePath());
        QVERIFY2(dialogs_->errors.front().text.startsWith(messageStart),
                 qPrintable(dialogs_->errors.front().text));
        QVERIFY(dialogs_->errors.front().text.endsWith(u'.'));
    }
}

void TestWindow::folderChoice() {
    writeSampleServer();
    const QString other = QDir::toNativeSeparators(path("other/Mirserver2"));
    writeFile("other/Mirserver2/Mir200/Envir/Robot_def/r.txt", CrLf({"MOV S9 1"}));
    writeFile("other/Mirserver2/Mir200/Envir/MapQuest_def/QManage.txt", {});

    TForm1& form = makeForm();
    form.btn1->click();
    QCOMPARE(form.varModel()->gridRowCount(), 3);

    // Cancel: the table is emptied to two rows, nothing else changes.
    dialogs_->answers.append(QString());
    QTest::mouseClick(form.btn_selectRoot, Qt::LeftButton);
    QCOMPARE(dialogs_->pickTitles, QStringList{QStringLiteral("请选择传奇服务端目录")});
    QCOMPARE(dialogs_->pickStarts, QStringList{path("home")});
    QCOMPARE(form.varModel()->gridRowCount(), 2);
    for (int c = 0; c < 12; ++c) QCOMPARE(DataColumn(form.varModel(), c), QStringList{QString()});
    QCOMPARE(form.state().ServerRoot, std::string("D:\\Mirserver\\"));
    QCOMPARE(form.edt_RootPath->text(), QStringLiteral("D:\\Mirserver"));

    // OK: the folder plus a backslash, in the state and the edit box.
    form.btn1->click();
    dialogs_->answers.append(other);
    QTest::mouseClick(form.btn_selectRoot, Qt::LeftButton);
    QCOMPARE(form.varModel()->gridRowCount(), 2);
    QCOMPARE(form.state().ServerRoot, QFile::encodeName(other).toStdString() + "\\");
    QCOMPARE(form.edt_RootPath->text(), other + u'\\');

    // The picker opens at the folder last confirmed; Cancel does not change that.
    dialogs_->answers.append(QString());
    form.btn_selectRoot->click();
    dialogs_->answers.append(QString());
    form.btn_selectRoot->click();
    QCOMPARE(dialogs_->pickStarts, (QStringList{path("home"), path("home"), other, other}));
    QCOMPARE(form.state().ServerRoot, QFile::encodeName(other).toStdString() + "\\");

    // The next scan reads the chosen server only.
    form.btn1->click();
    QVERIFY(dialogs_->errors.empty());
    QCOMPARE(form.varModel()->gridRowCount(), 2);
    QCOMPARE(DataColumn(form.varModel(), 0), QStringList{"S9"});
    for (int c = 1; c < 12; ++c) QCOMPARE(DataColumn(form.varModel(), c), QStringList{QString()});
}

void TestWindow::pickerStartsAtDesktop_data() {
    QTest::addColumn<bool>("desktopExists");
    QTest::newRow("desktop folder") << true;
    QTest::newRow("no desktop folder: home") << false;
}

void TestWindow::pickerStartsAtDesktop() {
    QFETCH(bool, desktopExists);
    if (desktopExists) QVERIFY(QDir().mkpath(path("home/Desktop")));
    TForm1& form = makeForm();
    form.btn_selectRoot->click();
    QCOMPARE(dialogs_->pickStarts, QStringList{path(desktopExists ? "home/Desktop" : "home")});
}

// Clicks are handled while the scan walks the folders; the scan still ends with the full table.
void TestWindow::commandsClickedDuringTheWalk() {
    writeSampleServer();
    TForm1& form = makeForm();
    int nested = 0;
    QTimer::singleShot(0, &form, [&] {
        ++nested;
        form.btn2->click();
        form.btn1->click();
    });
    form.btn1->click();
    QCOMPARE(nested, 1);
    QCOMPARE(DataColumn(form.stdModeModel(), 0), QStringList{"[@StdModeFunc1]"});
    QCOMPARE(form.varModel()->gridRowCount(), 3);
    for (int c = 0; c < 12; ++c) QCOMPARE(DataColumn(form.varModel(), c), Padded(kSampleColumns[c], 2));
    QVERIFY(dialogs_->errors.empty());
}

void TestWindow::closeDuringScanWaitsForTheEnd() {
    writeSampleServer();
    TForm1& form = makeForm();
    bool visibleAfterClose = false;
    QTimer::singleShot(0, &form, [&] {
        form.close();
        visibleAfterClose = form.isVisible();
    });
    form.btn1->click();
    QVERIFY(visibleAfterClose);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.varModel()->gridRowCount(), 3);

    // Without a command running, closing works at once.
    form.show();
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
}

void TestWindow::ctrlCCopiesSelectedCells() {
    writeSampleServer();
    TForm1& form = makeForm();
    form.btn1->click();
    form.RzVarTabel->setFocus();
    form.RzVarTabel->setCurrentIndex(form.varModel()->index(1, VarTableModel::N));
    QTest::keyClick(form.RzVarTabel, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("N5"));

    writeFile("d/Mirserver/Mir200/Envir/Market_def/Qfunction-0.txt",
              CrLf({"[@StdModeFunc1]", "[@StdModeFunc2] ; " + kGbkChuanSongShi, "[@StdModeFunc3]"}));
    form.btn2->click();
    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet2);
    const StdModeModel* model = form.stdModeModel();
    form.RzStdMod31->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(1, 0)),
                                              QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(form.RzStdMod31, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[@StdModeFunc1]\n[@StdModeFunc2] ; 传送石"));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
