#include "foldertest/DossierForm.h"

#include <QPushButton>
#include <QStyle>

#include "shell/ProgramTexts.h"

TDossierForm* DossierForm = nullptr;

TDossierForm::TDossierForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DossierForm"));
    setWindowTitle(Text(texts::FolderDialogCaption));
    setFixedSize(384, 94);
    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), Text(texts::CancelCaption), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(300, 40, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}
