#include <QApplication>

#include "form1.h"
#include "program_icon.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    TForm1 Form1;
    Form1.show();
    QApplication::exec();
    return 0;
}
