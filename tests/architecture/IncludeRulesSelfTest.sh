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

# The folder the include is planted in (a file of its own) | the include | what the failure says.
cases=(
    "shell|#include \"surfacescan/SurfaceScanTool.h\"|shell/ may not include surfacescan/"
    "shell|#include \"devicetools/DeviceRunner.h\"|shell/ may not include devicetools/"
    "capacityprobe|#include \"surfacescan/SurfaceMap.h\"|capacityprobe/ may not include surfacescan/"
    "surfacescan|#include \"speedgraph/SpeedFiles.h\"|surfacescan/ may not include speedgraph/"
    "devicetools|#include \"capacityprobe/ProbeWindow.h\"|devicetools/ may not include capacityprobe/"
    "foldertest|#include \"freespacetest/FreeSpaceTest.h\"|foldertest/ may not include freespacetest/"
    "platform|#include \"utils/Crc32.h\"|platform/ may not include utils/"
    "utils|#include \"engine/SummaryLine.h\"|utils/ may not include engine/"
    "engine|#include \"shell/RunLog.h\"|engine/ may not include shell/"
    "engine|#include <QString>|the engine takes no Qt"
    "cli|#include \"surfacescan/SurfaceEvent.h\"|cli/ may not include surfacescan/"
    "helper|#include \"shell/TestForm.h\"|helper/ may not include shell/"
    "cli|#include <QtWidgets/QWidget>|no Qt Widgets below the window's folders"
)
if [[ -n $widgets_dir ]]; then
    cases+=("utils|#include <QPushButton>|no Qt Widgets below the window's folders")
fi

failures=0
bash "$here/IncludeRules.sh" "$copy/src" "$widgets_dir" >/dev/null || { echo "the clean copy fails" >&2; failures=1; }
for entry in "${cases[@]}"; do
    IFS='|' read -r folder include expected <<<"$entry"
    file="$folder/PlantedInclude.cpp"
    echo "$include" >"$copy/src/$file"
    if said=$(bash "$here/IncludeRules.sh" "$copy/src" "$widgets_dir" 2>&1); then
        echo "not caught: $include in $file" >&2
        failures=$((failures + 1))
    elif [[ $said != *"src/$file:1: "*"$expected"* ]]; then
        echo "caught without saying \"$expected\" for $file: $said" >&2
        failures=$((failures + 1))
    fi
    rm "$copy/src/$file"
done
((failures == 0)) && echo "every planted include caught (${#cases[@]})"
exit $((failures > 0))
