#include "foldertest/DossierForm.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTreeView>

#include "platform/HostPlatform.h"
#include "shell/Bevel.h"
#include "shell/ProgramTexts.h"

TDossierForm* DossierForm = nullptr;

namespace {

// The top of the tree: the root of the file system, or the computer with its
// drives where the system has drive letters.
QString TreeRoot() { return platform::HostUsesDriveLetters ? QString() : QDir::rootPath(); }

// The folders' names, the model's one column the tree shows. Its other columns
// (size, type, date), hidden from the eye, would still reach a screen reader,
// under Qt's English headers; the proxy keeps them out of the tree altogether.
class TFolderNames : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Text(texts::A11yFolderColumn);
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

protected:
    bool filterAcceptsColumn(int column, const QModelIndex&) const override { return column == 0; }
};

}  // namespace

TDossierForm::TDossierForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DossierForm"));
    setWindowTitle(Text(texts::FolderDialogCaption));
    setFixedSize(354, 437);

    Bevel1 = new TBevel(TBevel::Shape::Frame, this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 249, 393);

    // Folders only; the model reads each folder when it is first shown, off the main thread.
    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setReadOnly(true);
    FModel->setRootPath(TreeRoot());
    FNames = new TFolderNames(this);
    FNames->setSourceModel(FModel);

    ShellTreeView = new QTreeView(this);
    ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
    ShellTreeView->setGeometry(16, 16, 225, 369);
    ShellTreeView->setModel(FNames);
    // The root is an item of its own.
    ShellTreeView->setRootIndex(FNames->mapFromSource(FModel->index(TreeRoot()).parent()));
    ShellTreeView->header()->hide();
    ShellTreeView->setIndentation(19);
    ShellTreeView->setRootIsDecorated(false);
    ShellTreeView->setAccessibleName(Text(texts::FolderTreeName));

    OkBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), Text(texts::OkCaption), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setGeometry(264, 8, 75, 25);
    OkBtn->setDefault(true);

    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), Text(texts::CancelCaption), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(264, 40, 75, 25);

    LabelDossier = new QLabel(this);
    LabelDossier->setObjectName(QStringLiteral("LabelDossier"));
    LabelDossier->setGeometry(11, 416, 333, 13);

    setTabOrder(ShellTreeView, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShellTreeViewChange(ShellTreeView, current); });

    // Once loaded, the tree selects its root.
    const QModelIndex root = FNames->mapFromSource(FModel->index(TreeRoot()));
    ShellTreeView->setCurrentIndex(root);
    ShellTreeView->expand(root);
}

void TDossierForm::ShellTreeViewChange(QObject*, const QModelIndex&) { LabelDossier->setText(Text(SelectedPath())); }

std::string TDossierForm::SelectedPath() const {
    const QModelIndex current = FNames->mapToSource(ShellTreeView->currentIndex());
    if (!current.isValid()) return {};
    return QDir::toNativeSeparators(FModel->filePath(current)).toStdString();
}

bool TDossierForm::SelectPath(const std::string& path) {
    const QModelIndex index = FModel->index(QString::fromStdString(path));
    if (!index.isValid() || !FModel->isDir(index)) return false;
    const QModelIndex shown = FNames->mapFromSource(index);
    ShellTreeView->setCurrentIndex(shown);
    ShellTreeView->scrollTo(shown);
    return true;
}
