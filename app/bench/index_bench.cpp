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
    index->commands = {"text", "MOV"};
    for (std::uint32_t f = 0; f < kFiles; ++f) {
        const std::string rel = "Mir200/Envir/QuestDiary/\xC8\xCE\xCE\xF1" + std::to_string(f) + ".txt";
        std::string path = "D:\\Mirserver\\" + rel;
        std::replace(path.begin(), path.end(), '/', '\\');
        index->files.push_back({path, rel});
    }
    auto addText = [&](const std::string& line) { return index->texts.Add(line); };
    tolvane::index::Variable p11;
    p11.name = "P11";
    p11.family = "P";
    p11.number = 11;
    for (std::uint32_t i = 0; i < kRefs; ++i) {
        tolvane::index::Reference r;
        r.file = i % kFiles;
        r.line = 1 + i / kFiles;
        r.column = 5;
        r.role = i % 3 ? tolvane::index::Role::Read : tolvane::index::Role::Write;
        r.command = 1;
        r.text = addText("MOV P11 " + std::to_string(i) + " ; \xBD\xB1\xC0\xF8");
        (i % 3 ? p11.reads : p11.writes)++;
        p11.refs.push_back(static_cast<std::uint32_t>(index->refs.size()));
        index->refs.push_back(r);
    }
    std::sort(p11.refs.begin(), p11.refs.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto& x = index->refs[a];
        const auto& y = index->refs[b];
        return std::tie(x.file, x.line) < std::tie(y.file, y.line);
    });
    for (std::uint32_t n = 0; n < 1000; ++n) {
        if (n == 11) {
            index->variables.push_back(p11);
            continue;
        }
        tolvane::index::Variable v;
        v.name = "P" + std::to_string(n);
        v.family = "P";
        v.number = n;
        v.writes = 1;
        tolvane::index::Reference r;
        r.role = tolvane::index::Role::Write;
        r.line = 1;
        r.column = 5;
        r.command = 1;
        r.text = addText("MOV " + v.name + " 1");
        v.refs.push_back(static_cast<std::uint32_t>(index->refs.size()));
        index->refs.push_back(r);
        index->variables.push_back(std::move(v));
    }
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
