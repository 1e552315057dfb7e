#pragma once

#include <QLocale>

class QCoreApplication;

// Loads Qt's own translations (qtbase_*.qm) for `locale`, so that the standard dialogs and
// buttons speak the user's language. Looks in Qt's translations folder, then in
// "translations" beside the program (where windeployqt puts them). False when none fits.
bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());
