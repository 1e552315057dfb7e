#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

// Loads Qt's own translations (qtbase_*.qm) for `locale`, so that the standard dialogs and
// buttons speak the user's language. Looks in Qt's translations folder, then in
// "translations" beside the program (where windeployqt puts them). Returns the installed
// translator (owned by `app`), or nullptr when none fits.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());
