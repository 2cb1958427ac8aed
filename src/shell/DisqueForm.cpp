/*
 * Lets the user choose a drive from a combo box whose items carry their path as data.
 * RefreshDrives fills the box from ListDriveItems at construction and again at each showing; a
 * change of selection goes through ShellComboBoxChange, which sets the OK button and fits the
 * dialog's width to the entry. SelectedPath reads the choice back from the item's data, so
 * captions can change without touching it.
 */
#include "shell/DisqueForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "shell/DriveList.h"
#include "shell/Bevel.h"
#include "shell/ProgramTexts.h"

// The constructor does not set this: it stays null until the dialog's creator assigns it.
TDisqueForm* DisqueForm = nullptr;

namespace {

constexpr int UsualWidth = 384;
constexpr int UsualHeight = 94;
constexpr int UsualComboWidth = 265;

// The width a closed combo box needs to show `text` whole beside an item's icon,
// as the box measures its own size hint.
int ComboWidthFor(const QComboBox& box, const QString& text) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.currentText = text;
    option.iconSize = box.iconSize();
    const QSize content(box.fontMetrics().horizontalAdvance(text) + box.iconSize().width() + 4, box.height());
    // The style adds to the content what it draws around it, such as the frame and the arrow, so
    // the result depends on the style in use.
    return box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, &box).width();
}

}  // namespace

TDisqueForm::TDisqueForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DisqueForm"));
    setWindowTitle(Text(texts::DiskDialogCaption));
    setFixedSize(UsualWidth, UsualHeight);

    // Made before the label and the box, so it lies beneath them in the stacking order.
    Bevel1 = new TBevel(TBevel::Shape::Frame, this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 281, 73);

    Label1 = new QLabel(Text(texts::DiskToTest), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 24, 200, 13);

    ShellComboBox = new QComboBox(this);
    ShellComboBox->setObjectName(QStringLiteral("ShellComboBox"));
    ShellComboBox->setGeometry(16, 48, UsualComboWidth, 22);
    ShellComboBox->setMaxVisibleItems(8);
    Label1->setBuddy(ShellComboBox);

    OkBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), Text(texts::OkCaption), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setGeometry(300, 8, 75, 25);
    OkBtn->setDefault(true);
    // Must start disabled: the first RefreshDrives settles on the computer item, whose empty path
    // equals the empty selection before it, so ShellComboBoxChange is not called to set the
    // button.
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

void TDisqueForm::ShellComboBoxChange(QObject*) {
    OkBtn->setEnabled(IsDrivePath(SelectedPath()));
    FitChosenEntry();
}

void TDisqueForm::FitChosenEntry() {
    int wider = std::max(0, ComboWidthFor(*ShellComboBox, ShellComboBox->currentText()) - UsualComboWidth);
    // Never past the screen: there the box cuts the entry as it would anyway.
    if (const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen())
        wider = std::min(wider, std::max(0, where->availableGeometry().width() - UsualWidth - 16));
    // Everything grows or moves by the same amount: an entry needing 300 pixels gives 300 - 265 =
    // 35, so the dialog becomes 419 wide and the buttons start at 335. A shorter entry gives 0 and
    // brings the usual size back.
    setFixedSize(UsualWidth + wider, UsualHeight);
    Bevel1->setGeometry(8, 8, 281 + wider, 73);
    ShellComboBox->setGeometry(16, 48, UsualComboWidth + wider, 22);
    OkBtn->setGeometry(300 + wider, 8, 75, 25);
    CancelBtn->setGeometry(300 + wider, 40, 75, 25);
}

std::string TDisqueForm::SelectedPath() const { return ShellComboBox->currentData().toString().toStdString(); }

void TDisqueForm::RefreshDrives() {
    const QString selected = ShellComboBox->currentData().toString();
    {
        // Clearing and filling move the current index, and each move would otherwise run
        // ShellComboBoxChange on a list half made.
        const QSignalBlocker quiet(ShellComboBox);
        ShellComboBox->clear();
        for (const TDriveItem& item : ListDriveItems()) ShellComboBox->addItem(item.Icon, item.Caption, item.Path);
        // Found again by path, not by position or caption: a new drive shifts the positions, and
        // the free space in a caption changes. A path no longer listed falls back to item 0, the
        // computer.
        const int index = ShellComboBox->findData(selected);
        ShellComboBox->setCurrentIndex(index < 0 ? 0 : index);
    }
    // The list shows every entry whole, whatever the width of the closed box.
    int widest = 0;
    for (int i = 0; i < ShellComboBox->count(); ++i)
        widest = std::max(widest, ComboWidthFor(*ShellComboBox, ShellComboBox->itemText(i)));
    ShellComboBox->view()->setMinimumWidth(widest);
    // A volume unmounted since the last showing takes its selection with it.
    if (ShellComboBox->currentData().toString() != selected) ShellComboBoxChange(ShellComboBox);
    FitChosenEntry();  // the entry kept may have a new size
}

bool TDisqueForm::SelectDrive(const std::string& root) {
    const int index = ShellComboBox->findData(QString::fromStdString(root));
    if (index <= 0) return false;  // not listed, or the computer item
    // When the index changes, the signal runs ShellComboBoxChange, so the OK button and the width
    // follow.
    ShellComboBox->setCurrentIndex(index);
    return true;
}

void TDisqueForm::showEvent(QShowEvent* event) {
    // Before the base class handles the event, so the list and the size are up to date for this
    // showing.
    RefreshDrives();
    QDialog::showEvent(event);
}
