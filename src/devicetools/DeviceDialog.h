#pragma once
// The choice of a whole device (to scan, to probe): the machine's whole
// devices, each with its model, size, bus, whether it is removable, and its
// mounted partitions; or an image file. OK takes the row chosen.
#include <QDialog>
#include <functional>
#include <vector>

#include "platform/DeviceList.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TDeviceDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { PathColumn, ModelColumn, SizeColumn, BusColumn, RemovableColumn, MountedColumn, ColumnCount };

    explicit TDeviceDialog(QWidget* parent);

    // Another title and prompt than the scan's, for another command.
    void SetPurpose(const QString& caption, const QString& prompt);

    // Lists `devices` (the machine's, from platform::ListWholeDevices, in the program).
    void ListDevices(const std::vector<platform::TDeviceInfo>& devices);
    // Adds the image file `path` to the list and chooses it.
    void ChooseImageFile(const QString& path);

    QString SelectedPath() const;
    // "Modèle — 16.0 Go": what the scan window says the device is.
    QString SelectedDescription() const;

    QLabel* Prompt;
    QTreeWidget* DeviceList;
    QPushButton* ImageButton;
    QDialogButtonBox* Buttons;

private:
    void UpdateOk();
};

// "Vendor Model", without the blanks the devices pad their names with; for a
// device that names none, what it is: "Fichier image /srv/carte.img" for a loop
// device, "disque virtio".
QString DeviceModel(const platform::TDeviceInfo& device);
// "USB", "SD", "SATA", "NVMe", "virtio", "loop", or "inconnu".
QString DeviceBus(const platform::TDeviceInfo& device);
// "/dev/sdb1 → /media/usb, /dev/sdb2 → /mnt/a, /mnt/b", or "aucune".
QString MountedPartitions(const platform::TDeviceInfo& device);
