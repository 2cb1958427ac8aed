#pragma once
// Qt's own texts (its file dialog's buttons and labels, its message boxes'
// buttons, its context menus) in the user's language, so that the window,
// in French, does not open dialogs in English.
class QCoreApplication;

// Installs Qt's translation for the system's language into `application`,
// which keeps it for its lifetime. False when none is found: Qt's texts then
// stay in English. Linux: Qt's own translations folder; Windows: the
// `translations` folder beside the program, where its package puts them.
bool TranslateQtTexts(QCoreApplication& application);
