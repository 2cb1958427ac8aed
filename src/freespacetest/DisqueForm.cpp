/*
 * Lets the user choose the drive to test from a list that is rebuilt each time the dialog is
 * shown. The path stored with each combo box item is the selection's identity, so it survives a
 * rebuild even when its position changes. The OK button follows that path: it is enabled only
 * while IsDrivePath accepts it.
 */
#include "freespacetest/DisqueForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include "freespacetest/DriveList.h"
#include "shell/Bevel.h"
#include "shell/ProgramTexts.h"

TDisqueForm* DisqueForm = nullptr;

TDisqueForm::TDisqueForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DisqueForm"));
    setWindowTitle(Text(texts::DiskDialogCaption));
    setFixedSize(384, 94);

    Bevel1 = new TBevel(TBevel::Shape::Frame, this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 281, 73);

    Label1 = new QLabel(Text(texts::DiskToTest), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 24, 200, 13);

    ShellComboBox = new QComboBox(this);
    ShellComboBox->setObjectName(QStringLiteral("ShellComboBox"));
    ShellComboBox->setGeometry(16, 48, 265, 22);
    ShellComboBox->setMaxVisibleItems(8);
    Label1->setBuddy(ShellComboBox);

    OkBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), Text(texts::OkCaption), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setGeometry(300, 8, 75, 25);
    OkBtn->setDefault(true);
    // Stays off until a selection change brings a drive path, since the list may open on an item
    // that is not a drive.
    OkBtn->setEnabled(false);

    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), Text(texts::CancelCaption), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(300, 40, 75, 25);

    setTabOrder(ShellComboBox, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ShellComboBox, &QComboBox::currentIndexChanged, this, [this] { ShellComboBoxChange(ShellComboBox); });

    RefreshDrives();
}

void TDisqueForm::ShellComboBoxChange(QObject*) { OkBtn->setEnabled(IsDrivePath(SelectedPath())); }

std::string TDisqueForm::SelectedPath() const { return ShellComboBox->currentData().toString().toStdString(); }

void TDisqueForm::RefreshDrives() {
    const QString selected = ShellComboBox->currentData().toString();
    {
        // Clearing and refilling would emit currentIndexChanged for passing states; the handler is
        // called once by hand at the end instead, if the path really changed.
        const QSignalBlocker quiet(ShellComboBox);
        ShellComboBox->clear();
        for (const TDriveItem& item : ListDriveItems()) ShellComboBox->addItem(item.Icon, item.Caption, item.Path);
        const int index = ShellComboBox->findData(selected);
        // findData gives -1 for a path no longer listed, and the first item then takes its place.
        ShellComboBox->setCurrentIndex(index < 0 ? 0 : index);
    }
    // A volume unmounted since the last showing takes its selection with it.
    if (ShellComboBox->currentData().toString() != selected) ShellComboBoxChange(ShellComboBox);
}

bool TDisqueForm::SelectDrive(const std::string& root) {
    const int index = ShellComboBox->findData(QString::fromStdString(root));
    if (index <= 0) return false;  // not listed, or the computer item
    ShellComboBox->setCurrentIndex(index);
    return true;
}

// The list is rebuilt before the base class handles the event, so the dialog appears with the
// current drives.
void TDisqueForm::showEvent(QShowEvent* event) {
    RefreshDrives();
    QDialog::showEvent(event);
}
