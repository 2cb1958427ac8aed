// The commands of the file analysis. Until the analysis is written they reset
// the display and show the folder dialog, and test nothing.
#include "foldertest/DossierForm.h"
#include "shell/TestForm.h"

void TTestForm::Action1Execute(QObject*) {
    ResetDisplay();
    DossierForm->exec();
}

void TTestForm::Action3Execute(QObject*) {
    ResetDisplay();
    DossierForm->exec();
}
