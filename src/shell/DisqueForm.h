#pragma once
// The disk dialog: the user picks the drive whose free space is tested, alone
// (the free-space test) or after its files are read (the disk test, whose
// analysis is the folder test's): the window's, as both tests use it. It
// lives as long as the program and keeps its selection between showings.
#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class TBevel;

class TDisqueForm : public QDialog {
    Q_OBJECT
public:
    explicit TDisqueForm(QWidget* parent = nullptr);

    TBevel* Bevel1;
    QLabel* Label1;
    QComboBox* ShellComboBox;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // Enables OK exactly when the selected item is a drive or a folder on one.
    void ShellComboBoxChange(QObject* sender);

    // The path of the selected item (UTF-8); empty for the computer item.
    std::string SelectedPath() const;
    // Reads the mounted volumes again, keeping the selected item when it is still there.
    void RefreshDrives();
    // Selects the drive whose root is `root` when the list holds it; false otherwise.
    bool SelectDrive(const std::string& root);

private:
    // The dialog keeps its usual size unless the chosen entry would be cut
    // there: it then grows, the box and the buttons with it, to show it whole.
    void FitChosenEntry();

protected:
    void showEvent(QShowEvent* event) override;
};

// The program's disk dialog.
extern TDisqueForm* DisqueForm;
