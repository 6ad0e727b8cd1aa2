#!/usr/bin/env bash
# Include direction: each layer includes only the standard library and the
# layers below it. Prints one line per include that breaks this, naming the
# file and the include, and fails when there is any.
#   service  driver/ except the run sequence: the standard library and other services
#   dxf      dxf/: services
#   core     model/ records, point_index, part_model, number_format, tx3_writer: services
#   entities entities/: services, dxf, core
#   seam     model/ entity_loop, block_parts, model.h: all of the above
#   run      driver/ run, main, driver.h: anything
#   check    check/: nothing of the converter
#   view     view/ (tx3info, tx3view): services, dxf, check, and of entities/
#            only the converter table (which types a run converts)
set -euo pipefail
cd "$(dirname "$0")/.."

layer_of() {
    case "$1" in
        driver/run.h | driver/run.cpp | driver/main.cpp | driver/driver.h) echo run ;;
        driver/*) echo service ;;
        dxf/*) echo dxf ;;
        model/entity_loop.* | model/block_parts.* | model/model.h) echo seam ;;
        model/*) echo core ;;
        entities/*) echo entities ;;
        check/*) echo check ;;
        view/*) echo view ;;
        *) echo other ;;
    esac
}

# The layers a layer may include, itself among them.
allowed() {
    case "$1" in
        service) echo "service" ;;
        dxf) echo "service dxf" ;;
        core) echo "service core" ;;
        entities) echo "service dxf core entities" ;;
        seam) echo "service dxf core entities seam" ;;
        run) echo "service dxf core entities seam run" ;;
        check) echo "check" ;;
        view) echo "service dxf check view" ;;
    esac
}

# Single headers a layer may include beyond its layers.
allowed_header() {
    [[ "$1" == view && "$2" == entities/converter_table.h ]]
}

status=0
while IFS= read -r file; do
    from="$(layer_of "$file")"
    ok=" $(allowed "$from") "
    while IFS=: read -r line include; do
        to="$(layer_of "$include")"
        if [[ "$ok" != *" $to "* ]] && ! allowed_header "$from" "$include"; then
            echo "$file:$line: includes \"$include\" ($from may not include $to)"
            status=1
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(find driver dxf model entities check view -name '*.h' -o -name '*.cpp' | sort)
exit "$status"
