// The main window: the server folder, the variable table and the item-trigger tab.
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

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void ShowError(const tolvane::present::ErrorBox& box);

    std::unique_ptr<Dialogs> dialogs_;
    tolvane::present::ClassicSession session_;
    VarTableModel* varModel_ = nullptr;
    StdModeModel* stdModeModel_ = nullptr;
};
