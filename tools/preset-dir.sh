#!/usr/bin/env bash
# Prints the build tree of a configure preset of CMakePresets.json (its binaryDir, following
# "inherits"), so that the scripts name each tree where the presets say it is, and nowhere else.
#
# Usage: tools/preset-dir.sh PRESET
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
/usr/bin/python3 - "$root" "${1:?usage: preset-dir.sh PRESET}" <<'PY'
import json, sys

root, name = sys.argv[1], sys.argv[2]
with open(f"{root}/CMakePresets.json") as f:
    presets = {p["name"]: p for p in json.load(f)["configurePresets"]}

def binary_dir(preset):
    if "binaryDir" in preset:
        return preset["binaryDir"]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        found = binary_dir(presets[parent])
        if found:
            return found
    return None

if name not in presets:
    sys.exit(f"preset-dir: no configure preset {name} in CMakePresets.json")
found = binary_dir(presets[name])
if not found:
    sys.exit(f"preset-dir: the preset {name} names no binaryDir")
print(found.replace("${sourceDir}", root).replace("${presetName}", name))
PY
