#include <QApplication>

#include "form1.h"
#include "program_icon.h"
#include "translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    QApplication::setWindowIcon(ProgramIcon());
    TForm1 Form1;
    Form1.show();
    QApplication::exec();
    return 0;
}
