// How long the window takes to fill RzVarTabel with 100,000 names and show it (offscreen).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

#include "form1.h"
#include "grid_view.h"
#include "platform/platform.h"
#include "scan/found_names.h"
#include "scan/var_table.h"

namespace {

constexpr int kNames = 100000;
constexpr int kRuns = 15;

// 100,000 names spread over the eleven filled columns, or all in one column.
tolvane::VarTable MakeTable(bool oneColumn) {
    static const char* const kPrefixes[] = {"S", "N", "M", "D", "I", "P", "G", "A", "", "", ""};
    tolvane::VarTable table;
    for (int i = 0; i < kNames; ++i) {
        const int c = oneColumn ? 0 : i % 11;
        std::string name = kPrefixes[c];
        name += std::to_string(i);
        if (c >= 8) name = "\xBB\xFD\xB7\xD6" + name;  // GBK "积分"
        table.columns[static_cast<std::size_t>(c)].push_back(std::move(name));
    }
    return table;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Measure(TForm1& form, QApplication& app, bool oneColumn) {
    std::vector<double> fillMs, withPaintMs;
    for (int run = 0; run < kRuns; ++run) {
        tolvane::VarTable table = MakeTable(oneColumn);
        form.FillVarTable({});  // back to one row, as after an empty scan
        app.processEvents();

        QElapsedTimer timer;
        timer.start();
        form.FillVarTable(std::move(table));
        const double fill = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        form.RzVarTabel->viewport()->repaint();
        app.processEvents();
        const double total = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (form.varModel()->gridRowCount() < 2) std::fprintf(stderr, "table not filled\n");
        fillMs.push_back(fill);
        withPaintMs.push_back(total);
    }
    std::printf("%-28s fill %7.2f ms   fill+layout+paint %7.2f ms   (median of %d, grid rows %d)\n",
                oneColumn ? "100,000 names in column 0:" : "100,000 names in 11 columns:",
                Median(fillMs), Median(withPaintMs), kRuns, form.varModel()->gridRowCount());
}

// The whole step after the files are read: sorting the name list into columns, then filling.
void MeasureFromNameList(TForm1& form, QApplication& app) {
    tolvane::FoundNames names(tolvane::platform::UserCollation());
    tolvane::VarTable source = MakeTable(false);
    for (const auto& column : source.columns)
        for (const std::string& name : column) names.Add(name);
    std::vector<double> totalMs;
    for (int run = 0; run < kRuns; ++run) {
        form.FillVarTable({});
        app.processEvents();
        QElapsedTimer timer;
        timer.start();
        form.FillVarTable(tolvane::ShowVarTable(names));
        form.RzVarTabel->viewport()->repaint();
        app.processEvents();
        totalMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%-28s sort into columns+fill+layout+paint %7.2f ms (median of %d, %zu names)\n",
                "from the name list:", Median(totalMs), kRuns, names.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    app.processEvents();

    Measure(form, app, false);
    Measure(form, app, true);
    MeasureFromNameList(form, app);
    std::printf("goal: under 50 ms\n");
    return 0;
}
