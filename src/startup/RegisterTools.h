#pragma once
// The tools of the main window, made and registered in the order their
// entries show: the speed graph (view menu), the surface scan, the capacity
// probe, the health of a disk and the performance benchmark (file menu and
// tool bar). The one place that knows every tool: start-up calls it, and so do
// the tests and the bench, so that each meets the window as the user does. A
// new tool is added here.
#include "capacityprobe/CapacityProbeTool.h"
#include "devicetools/DeviceSource.h"
#include "health/HealthTool.h"
#include "performance/PerformanceTool.h"
#include "speedgraph/SpeedGraphTool.h"
#include "surfacescan/SurfaceScanTool.h"

class TTestForm;

// The tools registered, owned by the window; `Devices` is what the device tools share.
struct TRegisteredTools {
    TSpeedGraphTool& SpeedGraph;
    TSurfaceScanTool& Surface;
    TCapacityProbeTool& Probe;
    THealthTool& Health;
    TPerformanceTool& Performance;
    TDeviceSource& Devices;
};

TRegisteredTools RegisterTools(TTestForm& form);
