// A label typed in the 变量索引 tab's search field, on a small GBK server seen as D:\Mirserver
// through a temporary WINEPREFIX: the answer, its rows in the references list, a double-click
// that opens a row's line in the editor, and the answer again after a re-index.
#include <memory>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "fake_dialogs.h"
#include "form1.h"
#include "index_runner.h"
#include "index_view.h"
#include "platform/platform.h"

namespace {

// Lines typed as UTF-8, written as the server keeps them (GBK).
QByteArray Script(std::initializer_list<const char*> lines) {
    // EncodeScriptText's result is dereferenced untested, so a line passed here must be one it can
    // encode.
    QList<QByteArray> bytes;
    for (const char* line : lines) bytes.append(QByteArray::fromStdString(*tolvane::platform::EncodeScriptText(line)));
    return CrLf(bytes);
}

// The references list, a row a line: "file:line 作用 label | text".
QStringList Rows(const PlaceModel* places) {
    // Each cell is read through data() with its default display role, so the tests compare the
    // text a view would show, line number included.
    QStringList rows;
    for (int r = 0; r < places->rowCount(); ++r) {
        auto cell = [&](int column) { return places->index(r, column).data().toString(); };
        rows.append(cell(PlaceModel::File) + ":" + cell(PlaceModel::Line) + " " + cell(PlaceModel::Role) + " " +
                    cell(PlaceModel::Label) + " | " + cell(PlaceModel::Text));
    }
    return rows;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so the four rows
// of labelAnswers each get their own directory, server and form.
class TestLabels : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void labelAnswers_data();
    void labelAnswers();
    void rowOpensItsLineAndFollowsChanges();

private:
    QString path(const QString& relative) const { return root_->filePath(relative); }
    // a.txt links to [@领奖] and jumps to it; b.txt, which nothing calls, jumps to it too.
    void writeServer();
    // Call writeServer() first: the scan starts in here. The returned view belongs to form_ and is
    // gone after cleanup().
    IndexView* scanned();
    void type(const QString& text);

    // Declared so that default destruction, which runs backwards, matches cleanup(): tester, form,
    // directory.
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<TForm1> form_;
    // Both point into objects handed to form_; they are set in scanned() and must not be used once
    // form_ is reset.
    FakeDialogs* dialogs_ = nullptr;
    FakeLauncher* launcher_ = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

void TestLabels::init() {
    root_ = std::make_unique<QTemporaryDir>();
    MakeDrives(*root_);
}

void TestLabels::cleanup() {
    // The tester watches a model of the form's view, so it goes first; the directory goes last,
    // after the form that works on its files.
    tester_.reset();
    form_.reset();
    root_.reset();
}

void TestLabels::writeServer() {
    const QString envir = QStringLiteral("d/Mirserver/Mir200/Envir/QuestDiary/");
    WriteTestFile(path(envir + "a.txt"), Script({"[@main]", "#SAY", "<领取/@领奖>\\", "[@领奖]", "#ACT", "MOV P1 1",
                                                  "[@next]", "#ACT", "DELAYGOTO 10 @领奖"}));
    WriteTestFile(path(envir + "b.txt"), Script({"[@b]", "#ACT", "GOTO @领奖", "GOTO @无处"}));
    WriteTestFile(path("d/Mirserver/Mir200/Envir/MapQuest_def/QManage.txt"), Script({"[@Login]", "#ACT", "MOV N1 1"}));
}

IndexView* TestLabels::scanned() {
    auto dialogs = std::make_unique<FakeDialogs>();
    // The plain pointer is taken before the move empties the unique_ptr.
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TForm1>(std::move(dialogs));
    auto launcher = std::make_unique<FakeLauncher>();
    launcher_ = launcher.get();
    form_->setLauncher(std::move(launcher));
    IndexView* view = form_->indexView();
    // Attached before the scan, so the model is checked while it fills; a breach counts as a test
    // failure.
    tester_ = std::make_unique<QAbstractItemModelTester>(view->placeModel(),
                                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    form_->show();
    form_->rzpgcntrl1->setCurrentWidget(form_->ItemTabSheet3);
    form_->btn1->click();
    // Both conditions are needed: the runner is also idle before a scan begins, and an index may
    // be there while it still runs. A timeout only warns, as QVERIFY's bare return does not fit a
    // function that returns a pointer; the caller's comparisons then fail.
    if (!QTest::qWaitFor([&] { return view->index() && !view->runner().running(); }, 10000))
        qWarning("no index");
    return view;
}

void TestLabels::type(const QString& text) {
    QLineEdit* search = form_->indexView()->searchEdit;
    search->clear();
    search->insert(text);  // as an input method puts it in
    QTest::keyClick(search, Qt::Key_Return);
}

void TestLabels::labelAnswers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rows");
    const QStringList lingJiang = {
        QStringLiteral("QuestDiary/a.txt:4 定义 [@领奖] | [@领奖]"),
        QStringLiteral("QuestDiary/a.txt:3 链接 [@main] | <领取/@领奖>\\"),
        QStringLiteral("QuestDiary/a.txt:9 跳转 [@next] | DELAYGOTO 10 @领奖"),
        QStringLiteral("QuestDiary/b.txt:3 跳转（找不到） [@b] | GOTO @领奖"),
    };
    // The link and the DELAYGOTO in a.txt make the 2 that arrive; b.txt's GOTO is the 1 that does
    // not.
    const QString defined = QStringLiteral("[@领奖] 已定义 1 处 · 2 处跳转到这里 · 另有 1 处指向它但找不到");
    QTest::newRow("@x") << QStringLiteral("@领奖") << defined << lingJiang;
    // A leading space and the brackets make no difference to the answer.
    QTest::newRow("[@x]") << QStringLiteral(" [@领奖]") << defined << lingJiang;
    QTest::newRow("named, defined nowhere")
        << QStringLiteral("@无处") << QStringLiteral("@无处 未定义 · 1 处指向它")
        << QStringList{QStringLiteral("QuestDiary/b.txt:4 跳转（找不到） [@b] | GOTO @无处")};
    // A second @ makes it another label, so neither the definition nor the jumps to @领奖 match.
    QTest::newRow("the marks count") << QStringLiteral("@@领奖") << QStringLiteral("@@领奖 未定义") << QStringList();
}

void TestLabels::labelAnswers() {
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(QStringList, rows);
    writeServer();
    IndexView* view = scanned();
    // A variable is searched first, so the checks below show that a label search clears what it
    // left, not merely that a new view starts empty.
    type(QStringLiteral("P1"));
    QCOMPARE(view->placeModel()->rowCount(), 1);

    type(typed);
    QCOMPARE(view->answerLabel->text(), answer);
    QCOMPARE(Rows(view->placeModel()), rows);
    // No family or name stands for a label, and the role filter is a variable's.
    QVERIFY(!view->familyView->currentIndex().isValid());
    QCOMPARE(view->nameModel()->rowCount(), 0);
    QVERIFY(!view->roleBox->isEnabled());
    QVERIFY(view->freeEdit->text().isEmpty());
}

void TestLabels::rowOpensItsLineAndFollowsChanges() {
    writeServer();
    IndexView* view = scanned();
    // Set before editEditorCommand(), which takes the command from the fake dialog instead of
    // waiting for a user.
    dialogs_->editorAnswer = QStringLiteral("ed -l {line} {file}");
    view->editEditorCommand();
    type(QStringLiteral("@领奖"));
    // Counted from 0 in the list above: definition 0, link 1, this jump 2.
    const int row = 2;  // DELAYGOTO 10 @领奖
    QCOMPARE(view->placeModel()->index(row, PlaceModel::Line).data().toInt(), 9);
    // The view's signal is emitted directly, in place of a simulated double-click.
    emit view->placeView->activated(view->placeModel()->index(row, PlaceModel::Text));
    // A failed comparison returns from the test, so front() below is reached only with one entry.
    QCOMPARE(launcher_->started.size(), std::size_t{1});
    QCOMPARE(launcher_->started.front().program, QStringLiteral("ed"));
    const QStringList args = launcher_->started.front().arguments;
    QCOMPARE(args.size(), 3);
    QCOMPARE(args.mid(0, 2), (QStringList{"-l", "9"}));
    // Canonical paths are compared because the editor may be given another spelling of the same
    // file, such as one through a link.
    QCOMPARE(QFileInfo(args[2]).canonicalFilePath(),
             QFileInfo(path("d/Mirserver/Mir200/Envir/QuestDiary/a.txt")).canonicalFilePath());
    QVERIFY2(dialogs_->errors.empty(), dialogs_->errors.empty() ? "" : qPrintable(dialogs_->errors.front().text));

    // b.txt now calls a.txt: its jump finds the label there, and the answer follows.
    WriteTestFile(path("d/Mirserver/Mir200/Envir/QuestDiary/b.txt"),
                  Script({"[@b]", "#ACT", "#CALL [\\a.txt] @main", "GOTO @领奖", "GOTO @无处"}));
    // Nothing is typed again: the view must repeat the last search itself. The GOTO that found
    // nothing now arrives, so 2 becomes 3 and the not-found part drops out. QTRY_COMPARE polls, as
    // the new index may come later.
    view->followChanges();
    QTRY_COMPARE(view->answerLabel->text(), QStringLiteral("[@领奖] 已定义 1 处 · 3 处跳转到这里"));
    QCOMPARE(Rows(view->placeModel()).last(), QStringLiteral("QuestDiary/b.txt:4 跳转 [@b] | GOTO @领奖"));
}

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin when constructed. A value already
    // set is kept, so the test can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestLabels test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_labels.moc"
