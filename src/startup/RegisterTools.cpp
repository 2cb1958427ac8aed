/*
 * Makes each tool, hands it to the window to own, and returns references to the tools and their
 * device source.
 */
#include "startup/RegisterTools.h"

#include <memory>

#include "shell/TestForm.h"

namespace {

template <typename Tool, typename... Arguments>
Tool& Register(TTestForm& form, Arguments&&... arguments) {
    auto tool = std::make_unique<Tool>(form, std::forward<Arguments>(arguments)...);
    // Taken before the move, which leaves `tool` null while the object stays where it is.
    Tool& registered = *tool;
    form.AddTool(std::move(tool));
    return registered;
}

}  // namespace

TRegisteredTools RegisterTools(TTestForm& form) {
    auto devices = std::make_shared<TDeviceSource>();
    return {Register<TSpeedGraphTool>(form), Register<TSurfaceScanTool>(form, devices),
            Register<TCapacityProbeTool>(form, devices), Register<THealthTool>(form, devices),
            Register<TPerformanceTool>(form, devices), *devices};
}
