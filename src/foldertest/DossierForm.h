#pragma once
// The folder dialog: the user picks the folder to analyse. For now an empty
// dialog that can only be cancelled; its folder tree comes with the file analysis.
#include <QDialog>

class QPushButton;

class TDossierForm : public QDialog {
    Q_OBJECT
public:
    explicit TDossierForm(QWidget* parent = nullptr);

    QPushButton* CancelBtn;
};

// The program's folder dialog.
extern TDossierForm* DossierForm;
