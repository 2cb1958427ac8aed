#!/usr/bin/env bash
# The include graph of the sources, folder by folder: each include of a folder
# of src/ (or of Qt) that its layer may not take is printed, and the script
# fails when there is one. The layers point one way:
#   platform -> utils -> engine -> cli, helper -> the window's folders,
# the engine takes no Qt at all, and no Qt Widgets header is included below
# the window's folders. Among the window's folders, shell/ (the main window)
# hosts the tools and includes none of them; a tool includes no other tool,
# only devicetools/, what the device tools share, which includes nothing of
# shell/; widgets/ holds the Qt helpers every window folder may take and
# includes no window folder; start-up (startup/) makes the windows and
# registers the tools, and may include them all.
# Usage: IncludeRules.sh SRC_DIR [QT_WIDGETS_INCLUDE_DIR]
set -euo pipefail
src=${1:?usage: IncludeRules.sh SRC_DIR [QT_WIDGETS_INCLUDE_DIR]}
widgets_dir=${2:-}

# The tools that plug into the main window; a new tool's folder is added here.
tools=(speedgraph surfacescan capacityprobe health performance)
shared_device=devicetools
tool_like=("${tools[@]}" "$shared_device")
original_tests=(foldertest freespacetest)
known=(platform utils engine cli helper widgets shell startup "${original_tests[@]}" "${tool_like[@]}")

is_in() {
    local item=$1; shift
    local each
    for each in "$@"; do [[ $each == "$item" ]] && return 0; done
    return 1
}

# What `folder` may include of the program's own folders.
allowed_for() {
    case $1 in
        platform) echo platform ;;
        utils) echo platform utils ;;
        engine) echo platform utils engine ;;
        cli | helper) echo platform utils engine cli ;;
        widgets) echo platform utils engine widgets ;;
        shell) echo platform utils engine cli widgets shell "${original_tests[*]}" ;;
        foldertest | freespacetest) echo platform utils engine widgets shell "$1" ;;
        "$shared_device") echo platform utils engine widgets "$shared_device" ;;
        startup) echo "${known[*]}" ;;
        *) echo platform utils engine widgets shell "$shared_device" "$1" ;;  # a tool
    esac
}

# A Qt Widgets header: QtWidgets/..., or a name that the Qt Widgets include folder holds.
is_widgets_header() {
    local name=$1
    [[ $name == QtWidgets/* || $name == QtWidgets ]] && return 0
    [[ -n $widgets_dir && -e $widgets_dir/$name && $name != */* ]] && return 0
    return 1
}

faults=0
fault() {
    echo "$1: $2" >&2
    faults=$((faults + 1))
}

for folder_path in "$src"/*/; do
    folder=$(basename "$folder_path")
    is_in "$folder" "${known[@]}" || { fault "src/$folder" "a folder that no layer names: add it to IncludeRules.sh"; continue; }
    read -r -a allowed <<<"$(allowed_for "$folder")"
    below_window=false
    is_in "$folder" platform utils engine cli helper && below_window=true
    while IFS= read -r -d '' file; do
        relative=${file#"$src"/}
        while IFS= read -r line; do
            number=${line%%:*}
            [[ $line =~ include[[:space:]]*[\<\"]([^\"\>]+) ]] || continue
            target=${BASH_REMATCH[1]}
            top=${target%%/*}
            if [[ $target == */* ]] && is_in "$top" "${known[@]}"; then
                is_in "$top" "${allowed[@]}" || fault "src/$relative:$number" "includes $target ($folder/ may not include $top/)"
            elif [[ $target == Q* ]]; then
                if [[ $folder == engine ]]; then
                    fault "src/$relative:$number" "includes $target (the engine takes no Qt)"
                elif $below_window && is_widgets_header "$target"; then
                    fault "src/$relative:$number" "includes $target (no Qt Widgets below the window's folders)"
                fi
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
    done < <(find "$folder_path" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.inl' \) -print0)
done

if ((faults > 0)); then
    echo "$faults include(s) against the layers" >&2
    exit 1
fi
echo "includes follow the layers"
