#!/usr/bin/env bash
# IncludeRules.sh itself: on a copy of the sources, each include that a rule
# forbids, planted in turn, makes it fail and name the file and the rule; the
# copy without it passes.
# Usage: IncludeRulesSelfTest.sh SRC_DIR [QT_WIDGETS_INCLUDE_DIR]
set -euo pipefail
here=$(dirname "$0")
src=${1:?usage: IncludeRulesSelfTest.sh SRC_DIR [QT_WIDGETS_INCLUDE_DIR]}
widgets_dir=${2:-}
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$src" "$copy/src"

# The file the include is planted in | the include | what the failure says.
cases=(
    "shell/TestForm.cpp|#include \"surfacescan/SurfaceScanTool.h\"|shell/ may not include surfacescan/"
    "shell/TestForm.cpp|#include \"devicetools/DeviceRunner.h\"|shell/ may not include devicetools/"
    "capacityprobe/ProbeWindow.cpp|#include \"surfacescan/SurfaceMap.h\"|capacityprobe/ may not include surfacescan/"
    "surfacescan/SurfaceScanWindow.cpp|#include \"speedgraph/SpeedFiles.h\"|surfacescan/ may not include speedgraph/"
    "devicetools/DeviceRunner.cpp|#include \"capacityprobe/ProbeWindow.h\"|devicetools/ may not include capacityprobe/"
    "foldertest/FolderAnalysis.cpp|#include \"freespacetest/FreeSpaceTest.h\"|foldertest/ may not include freespacetest/"
    "platform/PlatformTexts.cpp|#include \"utils/Crc32.h\"|platform/ may not include utils/"
    "utils/Crc32.cpp|#include \"engine/SpeedMeter.h\"|utils/ may not include engine/"
    "engine/SpeedMeter.cpp|#include \"shell/RunLog.h\"|engine/ may not include shell/"
    "engine/SpeedMeter.cpp|#include <QString>|the engine takes no Qt"
    "cli/JsonLine.cpp|#include \"surfacescan/SurfaceEvent.h\"|cli/ may not include surfacescan/"
    "helper/main.cpp|#include \"shell/TestForm.h\"|helper/ may not include shell/"
    "cli/JsonLine.cpp|#include <QtWidgets/QWidget>|no Qt Widgets below the window's folders"
)
if [[ -n $widgets_dir ]]; then
    cases+=("utils/Crc32.cpp|#include <QPushButton>|no Qt Widgets below the window's folders")
fi

failures=0
bash "$here/IncludeRules.sh" "$copy/src" "$widgets_dir" >/dev/null || { echo "the clean copy fails" >&2; failures=1; }
for entry in "${cases[@]}"; do
    IFS='|' read -r file include expected <<<"$entry"
    target="$copy/src/$file"
    [[ -f $target ]] || { echo "missing $file: update the case" >&2; failures=$((failures + 1)); continue; }
    cp "$target" "$target.kept"
    echo "$include" >>"$target"
    if said=$(bash "$here/IncludeRules.sh" "$copy/src" "$widgets_dir" 2>&1); then
        echo "not caught: $include in $file" >&2
        failures=$((failures + 1))
    elif [[ $said != *"src/$file:"*"$expected"* ]]; then
        echo "caught without saying \"$expected\" for $file: $said" >&2
        failures=$((failures + 1))
    fi
    mv "$target.kept" "$target"
done
((failures == 0)) && echo "every planted include caught (${#cases[@]})"
exit $((failures > 0))
