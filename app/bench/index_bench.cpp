// How long the index tab takes to show a name with 100,000 references (offscreen): the new
// index replaces the old, the name is chosen, and the reference table is filled and painted.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>

#include "form1.h"
#include "index_view.h"

namespace {

constexpr std::uint32_t kRefs = 100000;
constexpr std::uint32_t kFiles = 500;
constexpr int kRuns = 15;

// One variable, P11, used 100,000 times over 500 files, beside 1,000 others used once.
IndexPtr MakeIndex() {
    auto index = std::make_shared<tolvane::index::VarIndex>();
    index->engine = "wide";
    index->serverRoot = "D:\\Mirserver\\";
    index->commands = {"text", "MOV"};
    for (std::uint32_t f = 0; f < kFiles; ++f)
        index->files.emplace_back().relative = "Mir200/Envir/QuestDiary/\xC8\xCE\xCE\xF1" + std::to_string(f) + ".txt";
    for (std::uint32_t n = 0; n < 1000; ++n) {
        tolvane::index::Variable v;
        v.name = "P" + std::to_string(n);
        v.family = "P";
        v.number = n;
        index->variables.push_back(std::move(v));
    }
    // References in file and line order, each with its variable.
    std::vector<std::uint32_t> variableOf;
    auto add = [&](std::uint32_t variable, std::uint32_t line, tolvane::index::Role role, const std::string& text) {
        tolvane::index::Reference r;
        r.line = line;
        r.column = 5;
        r.role = role;
        r.command = 1;
        r.text = index->texts.Add(text);
        index->refs.push_back(r);
        variableOf.push_back(variable);
        (role == tolvane::index::Role::Write ? index->variables[variable].writes : index->variables[variable].reads)++;
    };
    for (std::uint32_t f = 0; f < kFiles; ++f) {
        index->fileFirstRef.push_back(static_cast<std::uint32_t>(index->refs.size()));
        if (f == 0)  // the others, once each
            for (std::uint32_t n = 0; n < 1000; ++n)
                if (n != 11) add(n, 1, tolvane::index::Role::Write, "MOV P" + std::to_string(n) + " 1");
        for (std::uint32_t i = f; i < kRefs; i += kFiles)
            add(11, 2 + i / kFiles, i % 3 ? tolvane::index::Role::Read : tolvane::index::Role::Write,
                "MOV P11 " + std::to_string(i) + " ; \xBD\xB1\xC0\xF8");
    }
    index->GroupReferences(variableOf);
    for (std::uint32_t i = 0; i < index->variables.size(); ++i) index->lookup.emplace(index->variables[i].name, i);
    return index;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    form.rzpgcntrl1->setCurrentWidget(form.ItemTabSheet3);
    app.processEvents();
    IndexView& view = *form.indexView();

    std::vector<double> fillMs, paintMs, filterMs;
    for (int run = 0; run < kRuns; ++run) {
        IndexPtr index = MakeIndex();
        view.searchEdit->clear();
        view.search();
        view.setIndex(std::make_shared<tolvane::index::VarIndex>(), 0);  // an empty index first
        app.processEvents();

        QElapsedTimer timer;
        timer.start();
        view.setIndex(index, 0);
        view.showName(QStringLiteral("P11"));
        const double fill = Ms(timer);
        view.placeView->viewport()->repaint();
        app.processEvents();
        const double paint = Ms(timer);
        if (view.placeModel()->rowCount() != static_cast<int>(kRefs))
            std::fprintf(stderr, "the reference table has %d rows\n", view.placeModel()->rowCount());

        timer.restart();
        view.roleBox->setCurrentIndex(1);  // 读
        view.placeView->viewport()->repaint();
        app.processEvents();
        filterMs.push_back(Ms(timer));
        view.roleBox->setCurrentIndex(0);
        fillMs.push_back(fill);
        paintMs.push_back(paint);
    }
    std::printf("100,000 references: show the index and the name %7.2f ms   with layout+paint %7.2f ms\n",
                Median(fillMs), Median(paintMs));
    std::printf("role filter (66,667 of them):                      %7.2f ms with paint\n", Median(filterMs));
    std::printf("(median of %d runs) goal: under 100 ms\n", kRuns);
    return 0;
}
