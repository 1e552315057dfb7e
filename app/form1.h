// The main window: the server folder, the variable table, the item-trigger tab and the
// variable index tab.
#pragma once

#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "dialogs.h"
#include "grid_models.h"
#include "present/classic_commands.h"
#include "scan/var_table.h"
#include "scan/variable_scan.h"

class GridView;
class IndexView;
class IndexWindow;
class Launcher;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Without `dialogs` the real folder picker and error box are used.
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    QGroupBox* rzgrpbx1;
    QLineEdit* edt_RootPath;
    QTabWidget* rzpgcntrl1;
    QWidget* ItemTabSheet1;
    GridView* RzVarTabel;
    QPushButton* btn1;
    QWidget* ItemTabSheet2;
    GridView* RzStdMod31;
    QPushButton* btn2;
    QPlainTextEdit* mmo1;
    QLabel* lbl1;
    QPushButton* btn_selectRoot;
    QStatusBar* stat1;
    QWidget* ItemTabSheet3;

    IndexView* indexView() const { return indexView_; }
    // The separate window the index view is in, or nullptr while it is in its tab.
    IndexWindow* indexWindow() const;
    void setLauncher(std::unique_ptr<Launcher> launcher);

    VarTableModel* varModel() const { return varModel_; }
    StdModeModel* stdModeModel() const { return stdModeModel_; }
    const tolvane::ScanState& state() const { return session_.State(); }

    // Sets the variable table's row count to the longest column plus the header row and
    // writes the columns below the headers.
    void FillVarTable(tolvane::VarTable&& table);

public slots:
    void btn1Click();
    void btn2Click();
    void btn_selectRootClick();

    // Shows the index tab (or the index window) with its search field focused.
    void showIndexSearch();
    // Shows the name of a cell of the variable table in the index.
    void showInIndex(const QModelIndex& cell);
    // Moves the index view into a window of its own, or back into its tab.
    void toggleIndexWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void ShowError(const tolvane::present::ErrorBox& box);
    void BuildIndexTab();
    void IndexReplaced();
    void ShowIndex();

    std::unique_ptr<Dialogs> dialogs_;
    tolvane::present::ClassicSession session_;
    VarTableModel* varModel_ = nullptr;
    StdModeModel* stdModeModel_ = nullptr;
    IndexView* indexView_ = nullptr;
    IndexWindow* indexWindow_ = nullptr;
    QList<int> tabSplitterSizes_;  // the view's splitter in the tab, while it is in its window
    bool closing_ = false;         // the program ends: an open index window opens again next time
    void SaveIndexWindowPlace(bool open);
    QWidget* indexPlaceholder_ = nullptr;
    int scanning_ = 0;          // variable scans running, nested ones included
    std::string lastScanText_;  // the status text of the last scan that filled the table
};
