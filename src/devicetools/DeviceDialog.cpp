/*
 * Fills a list with whole devices, or with an image file picked by the user, and hands back the
 * chosen row. The rows' texts are the only record of the choice: SelectedPath and
 * SelectedDescription read the cells back, and no device structure is kept. An empty path cell
 * therefore means that nothing usable is chosen, and UpdateOk disables OK on that basis. The free
 * functions turn a device's fields into the texts of those cells.
 */
#include "devicetools/DeviceDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/PlatformTexts.h"
#include "widgets/DialogTexts.h"
#include "widgets/QtText.h"
#include "devicetools/DeviceTexts.h"
#include "utils/FileTools.h"
#include "utils/VisibleText.h"

namespace {

QString Joined(const std::vector<std::string>& texts, const QString& separator) {
    QStringList list;
    for (const std::string& text : texts) list << Text(text);
    return list.join(separator);
}

}  // namespace

QString DeviceModel(const platform::TDeviceInfo& device) {
    // Each part is cleaned by itself, then the pair is trimmed, so a missing vendor or model
    // leaves no stray blank: an empty vendor with "Disk  X" gives "Disk X", and two blank names
    // give an empty text, which leads to the fallbacks below.
    const QString named = (Text(device.vendor).simplified() + QLatin1Char(' ') + Text(device.model).simplified()).trimmed();
    if (!named.isEmpty()) return named;
    if (!device.backingFile.empty())
        return Text(platform::FormatText(texts::DeviceLoopModel, {VisibleText(device.backingFile)}));
    if (device.transport == "virtio") return Text(texts::DeviceVirtioModel);
    // An empty model is a valid answer: SelectedDescription then shows the size alone.
    return {};
}

QString DeviceBus(const platform::TDeviceInfo& device) {
    // Matched exactly, case included; a transport absent from this table is shown as unknown.
    const std::pair<std::string_view, std::string_view> names[] = {
        {"usb", texts::DeviceBusUsb},   {"mmc", texts::DeviceBusSd},         {"ata", texts::DeviceBusSata},
        {"nvme", texts::DeviceBusNvme}, {"virtio", texts::DeviceBusVirtio}, {"loop", texts::DeviceBusLoop}};
    for (const auto& [transport, name] : names)
        if (device.transport == transport) return Text(name);
    return Text(texts::DeviceBusUnknown);
}

QString MountedPartitions(const platform::TDeviceInfo& device) {
    QStringList parts;
    // The device itself may be mounted, when a file system sits on it without a partition table;
    // it is listed before its partitions.
    if (!device.mountPoints.empty())
        parts << Text(platform::FormatText(texts::DeviceMountedPart,
                                           {device.path, Joined(device.mountPoints, QStringLiteral(", ")).toStdString()}));
    for (const platform::TPartitionInfo& partition : device.partitions) {
        if (partition.mountPoints.empty()) continue;
        parts << Text(platform::FormatText(texts::DeviceMountedPart,
                                           {partition.path, Joined(partition.mountPoints, QStringLiteral(", ")).toStdString()}));
    }
    // Commas separate the mount points of one partition, semicolons the partitions, so that the
    // two levels stay distinct.
    return parts.isEmpty() ? Text(texts::DeviceNotMounted) : parts.join(QStringLiteral("; "));
}

TDeviceDialog::TDeviceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DeviceDialog"));
    setWindowTitle(Text(texts::DeviceDialogCaption));
    Prompt = new QLabel(Text(texts::DeviceDialogPrompt), this);
    Prompt->setObjectName(QStringLiteral("Prompt"));
    Prompt->setWordWrap(true);
    DeviceList = new QTreeWidget(this);
    DeviceList->setObjectName(QStringLiteral("DeviceList"));
    DeviceList->setAccessibleName(Text(texts::A11yDeviceList));
    DeviceList->setRootIsDecorated(false);
    DeviceList->setColumnCount(ColumnCount);
    DeviceList->setHeaderLabels({Text(texts::DeviceColumnPath), Text(texts::DeviceColumnModel),
                                 Text(texts::DeviceColumnSize), Text(texts::DeviceColumnBus),
                                 Text(texts::DeviceColumnRemovable), Text(texts::DeviceColumnMounted)});
    DeviceList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DeviceList->header()->setStretchLastSection(true);
    // A shortcut letter in the prompt's text moves the focus to the list, since a label takes none
    // itself.
    Prompt->setBuddy(DeviceList);

    ImageButton = new QPushButton(Text(texts::DeviceImageButton), this);
    ImageButton->setObjectName(QStringLiteral("ImageButton"));
    // Push buttons in a dialog are auto-default otherwise, and Enter could then open the file
    // chooser instead of confirming.
    ImageButton->setAutoDefault(false);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(Text(texts::OkCaption));
    Buttons->button(QDialogButtonBox::Cancel)->setText(Text(texts::CancelCaption));
    // The action role triggers neither accepted nor rejected: the dialog stays open and the click
    // is handled by the lambda below.
    Buttons->addButton(ImageButton, QDialogButtonBox::ActionRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Prompt);
    layout->addWidget(DeviceList, 1);
    layout->addWidget(Buttons);
    resize(760, 320);

    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(DeviceList, &QTreeWidget::itemSelectionChanged, this, &TDeviceDialog::UpdateOk);
    connect(DeviceList, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(ImageButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, Text(texts::DeviceImageDialogCaption), QString(),
                                                          Text(texts::DeviceImageFilter));
        // A cancelled file chooser returns an empty path, and the list and its selection stay as
        // they were.
        if (!path.isEmpty()) ChooseImageFile(path);
    });
    // The list is still empty here, so OK starts disabled.
    UpdateOk();
}

// Changes the two texts only; the rows and the selection stay.
void TDeviceDialog::SetPurpose(const QString& caption, const QString& prompt) {
    setWindowTitle(caption);
    Prompt->setText(prompt);
}

void TDeviceDialog::ListDevices(const std::vector<platform::TDeviceInfo>& devices) {
    // Deletes the former rows, an image file added by ChooseImageFile among them, and the
    // selection with them.
    DeviceList->clear();
    for (const platform::TDeviceInfo& device : devices) {
        // Building the item with the list as its parent appends it and gives the list its
        // ownership.
        auto* item = new QTreeWidgetItem(DeviceList);
        item->setText(PathColumn, Text(device.path));
        item->setText(ModelColumn, DeviceModel(device));
        item->setText(SizeColumn, Text(FormatByteSize(device.size)));
        item->setText(BusColumn, DeviceBus(device));
        item->setText(RemovableColumn, Text(device.removable ? texts::DeviceYes : texts::DeviceNo));
        item->setText(MountedColumn, MountedPartitions(device));
        // For a loop device, the path cell shows the node and the tooltip the file behind it.
        if (!device.backingFile.empty()) item->setToolTip(PathColumn, Text(device.backingFile));
    }
    if (devices.empty()) {
        auto* item = new QTreeWidgetItem(DeviceList);
        // The message goes in the model column and the path stays empty, because a text in the
        // path column would be returned by SelectedPath as a device.
        item->setText(ModelColumn, Text(texts::DeviceNoneFound));
        item->setFlags(Qt::ItemIsEnabled);  // read, never chosen
    }
    // OK is worked out again from the rebuilt list, without relying on a selection signal from the
    // clearing.
    UpdateOk();
}

// Appends a row to those present, with the bus, removable and mounted cells left empty. The file
// is not checked here: a missing one gets size 0, as QFileInfo reports it.
void TDeviceDialog::ChooseImageFile(const QString& path) {
    auto* item = new QTreeWidgetItem(DeviceList);
    // The cell holds the path in the platform's own separators, and that is the form SelectedPath
    // returns.
    item->setText(PathColumn, QDir::toNativeSeparators(path));
    item->setText(ModelColumn, Text(texts::DeviceImageModel));
    item->setText(SizeColumn, Text(FormatByteSize(QFileInfo(path).size())));
    // Making the row current scrolls to it and, in the list's default single selection, replaces
    // the previous choice; the next line makes the selection explicit.
    DeviceList->setCurrentItem(item);
    item->setSelected(true);
    UpdateOk();
}

QString TDeviceDialog::SelectedPath() const {
    const QList<QTreeWidgetItem*> selected = DeviceList->selectedItems();
    // The caller gets the cell's text as it is, so shortening or decorating what the path column
    // shows would change the path that is opened. The list keeps its default single selection,
    // hence the first row is the whole choice.
    return selected.isEmpty() ? QString() : selected.front()->text(PathColumn);
}

QString TDeviceDialog::SelectedDescription() const {
    const QList<QTreeWidgetItem*> selected = DeviceList->selectedItems();
    if (selected.isEmpty()) return {};
    const QString model = selected.front()->text(ModelColumn);
    const QString size = selected.front()->text(SizeColumn);
    // Both parts are the texts already shown in the row, so the description always agrees with the
    // list.
    return model.isEmpty() ? size : model + QStringLiteral(" — ") + size;
}

// Called on each selection change, and directly after the constructor, ListDevices and
// ChooseImageFile have set up the rows.
void TDeviceDialog::UpdateOk() { Buttons->button(QDialogButtonBox::Ok)->setEnabled(!SelectedPath().isEmpty()); }
