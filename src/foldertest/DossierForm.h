#pragma once
// The folder dialog: the user picks the folder whose files are read. It lives
// as long as the program and keeps its selection between showings.
#include <QDialog>
#include <string>

class QFileSystemModel;
class QLabel;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;
class TBevel;

class TDossierForm : public QDialog {
    Q_OBJECT
public:
    explicit TDossierForm(QWidget* parent = nullptr);

    TBevel* Bevel1;
    QTreeView* ShellTreeView;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QLabel* LabelDossier;

    // Shows the path of the newly selected folder under the tree.
    void ShellTreeViewChange(QObject* sender, const QModelIndex& node);

    // The path of the selected folder (UTF-8); empty when nothing is selected.
    std::string SelectedPath() const;
    // Selects the folder at `path` when the tree holds it; false otherwise.
    bool SelectPath(const std::string& path);

private:
    QFileSystemModel* FModel;
    // What the tree shows of the model: the folders' names alone (see DossierForm.cpp).
    QSortFilterProxyModel* FNames;
};

// The program's folder dialog.
extern TDossierForm* DossierForm;
