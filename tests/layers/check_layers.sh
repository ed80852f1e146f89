#!/bin/sh
# The layer order is enforced by the build: in a scratch copy of the sources, an include that reaches
# a later layer fails to compile, and a link against the order fails to configure; the untouched copy
# builds the same target.
#   check_layers.sh SOURCE_DIR SCRATCH_DIR
set -u
src=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/src"
( cd "$src" && tar --exclude='./build*' --exclude='./.git' -cf - . ) | ( cd "$scratch/src" && tar -xf - )
fail() { echo "FAIL: $*"; exit 1; }

configure() { cmake -S "$scratch/src" -B "$scratch/b" -G Ninja -DCMAKE_BUILD_TYPE=Debug >"$scratch/configure.log" 2>&1; }
build() { cmake --build "$scratch/b" --target "$1" -j4 >"$scratch/build.log" 2>&1; }

configure || { cat "$scratch/configure.log"; fail "the untouched copy does not configure"; }
build vesk_dataset || { tail -30 "$scratch/build.log"; fail "the untouched copy does not build vesk_dataset"; }

# 1. The data layer reaching up to the grids.
cp "$scratch/src/dataset/filter.cpp" "$scratch/filter.cpp.orig"
printf '\n#include "widgets/datagrid.h"\n' >> "$scratch/src/dataset/filter.cpp"
if build vesk_dataset; then fail "dataset/ including widgets/datagrid.h built"; fi
grep -q "widgets/datagrid.h: No such file" "$scratch/build.log" || { tail -20 "$scratch/build.log"; fail "the failure does not name the include"; }
cp "$scratch/filter.cpp.orig" "$scratch/src/dataset/filter.cpp"

# 2. A rules unit reaching up to a screen, to the door for dialogs, to the grids' formatting or to the
# data module: each include fails by name, and the unit builds again once it is taken out.
build vesk_processing_rules || { tail -30 "$scratch/build.log"; fail "the untouched copy does not build vesk_processing_rules"; }
rule="$scratch/src/processing/rules/CaseRules.cpp"
cp "$rule" "$scratch/rule.cpp.orig"
for header in OD_ObradaDuvanaPressa2.h Interaction.h widgets/format.h widgets/datagrid.h OD_DM.h; do
    printf '\n#include "%s"\n' "$header" >> "$rule"
    if build vesk_processing_rules; then fail "processing/rules including $header built"; fi
    grep -q "$header: No such file" "$scratch/build.log" || { tail -20 "$scratch/build.log"; fail "the failure does not name $header"; }
    cp "$scratch/rule.cpp.orig" "$rule"
done
build vesk_processing_rules || { tail -30 "$scratch/build.log"; fail "processing/rules does not build again"; }

# The other rules libraries, one unit each: a screen header of its own area and the door for dialogs.
#   target unit screen-header
for case in "vesk_lab_rules lab/rules/HearsonRules.cpp OD_Hearson.h" \
            "vesk_blend_rules blend/rules/RecipeRules.cpp OD_RecepturaBlenda.h" \
            "vesk_warehouse_rules warehouse/rules/BaleEntryRules.cpp MG_UnosBalaMg.h" \
            "vesk_setup_rules setup/rules/SetupRules.cpp OD_setup_grade.h"; do
    set -- $case
    target=$1
    rule="$scratch/src/$2"
    build "$target" || { tail -30 "$scratch/build.log"; fail "the untouched copy does not build $target"; }
    cp "$rule" "$scratch/rule.cpp.orig"
    for header in "$3" Interaction.h; do
        printf '\n#include "%s"\n' "$header" >> "$rule"
        if build "$target"; then fail "$2 including $header built"; fi
        grep -q "$header: No such file" "$scratch/build.log" || { tail -20 "$scratch/build.log"; fail "the failure does not name $header"; }
        cp "$scratch/rule.cpp.orig" "$rule"
    done
    build "$target" || { tail -30 "$scratch/build.log"; fail "$target does not build again"; }
done

# 3. The database layer reaching up to the shell by a bare name.
printf '\n#include "OD_DM.h"\n' >> "$scratch/src/dbaccess/value.cpp"
if build vesk_dbaccess; then fail "dbaccess/ including the shell's OD_DM.h built"; fi
grep -q "OD_DM.h: No such file" "$scratch/build.log" || { tail -20 "$scratch/build.log"; fail "the failure does not name the include"; }

# 4. A link against the order, added by hand: the data layer to the grids, then the rules to the shell.
cp "$scratch/src/dataset/CMakeLists.txt" "$scratch/dataset.cmake.orig"
printf '\ntarget_link_libraries(vesk_dataset PUBLIC vesk_widgets)\n' >> "$scratch/src/dataset/CMakeLists.txt"
if configure; then fail "dataset/ linking vesk_widgets configured"; fi
grep -q "layer order: vesk_dataset (dataset) may not use vesk_widgets (widgets)" "$scratch/configure.log" \
    || { tail -20 "$scratch/configure.log"; fail "the failure does not name the layers"; }
cp "$scratch/dataset.cmake.orig" "$scratch/src/dataset/CMakeLists.txt"
printf '\ntarget_link_libraries(vesk_processing_rules PUBLIC vesk_shell)\n' >> "$scratch/src/processing/rules/CMakeLists.txt"
if configure; then fail "processing/rules linking vesk_shell configured"; fi
grep -q "layer order: vesk_processing_rules (rules) may not use vesk_shell (shell)" "$scratch/configure.log" \
    || { tail -20 "$scratch/configure.log"; fail "the failure does not name the layers"; }

rm -rf "$scratch"
echo "layer order enforced"
