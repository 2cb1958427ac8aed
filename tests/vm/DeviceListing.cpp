// Prints platform::ListWholeDevices, one device a line, for the device-list
// scenario in the guest:
//   <path> transport=<t> vendor=<v> model=<m> size=<bytes> removable=<0|1>
//     readonly=<0|1> mounted=<mount points of the device and its partitions, or ->
//     bus=<as the device dialog shows it> shown=<the dialog's model column>
#include <iostream>
#include <string>

#include "platform/DeviceList.h"
#include "devicetools/DeviceDialog.h"

int main() {
    for (const platform::TDeviceInfo& device : platform::ListWholeDevices()) {
        std::string mounted;
        auto add = [&mounted](const std::string& point) { mounted += (mounted.empty() ? "" : ",") + point; };
        for (const std::string& point : device.mountPoints) add(point);
        for (const platform::TPartitionInfo& partition : device.partitions) {
            for (const std::string& point : partition.mountPoints) add(point);
        }
        std::cout << device.path << " transport=" << device.transport << " vendor=" << device.vendor
                  << " model=" << device.model << " size=" << device.size << " removable=" << device.removable
                  << " readonly=" << device.readOnly << " mounted=" << (mounted.empty() ? "-" : mounted)
                  << " bus=" << DeviceBus(device).toStdString() << " shown=" << DeviceModel(device).toStdString() << '\n';
    }
    return 0;
}
