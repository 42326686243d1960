#!/usr/bin/env python3
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""The host build's stand-in for EDK II's AutoGen step.

EDK II's build writes, for every module, an AutoGen.h that each of the
module's sources includes first (base headers, PCD values) and an AutoGen.c
that defines the module's GUIDs and calls its library constructors and entry
point. The host build compiles the same sources with the system compiler, so
this script writes the same two files from the same inputs: the DEC files
give GUID values and PCD defaults, the INF files name what a module and its
libraries use, their constructors and the entry point.

  HostAutoGen.py --dec A.dec [--dec B.dec ...] --inf X.inf [--inf Y.inf ...]
                 [--module M.inf] [--all-guids A.dec] [--guid gName ...] [--pcd Name=Value ...]
                 [--sources DIR=file,file ...] --out-h AutoGen.h --out-c AutoGen.c

--module names the INF whose ENTRY_POINT the generated entry list calls; the
--inf files are its libraries, whose constructors run in the order given.
--all-guids defines every GUID of that DEC as well, and --guid one more (for
an executable that installs protocols no single INF lists). --sources checks that an INF lists
exactly the sources the host build compiles for it.
"""
import argparse
import os
import re
import sys

GUID_SECTIONS = ("guids", "protocols", "ppis")
PCD_SECTIONS = ("pcd", "fixedpcd", "featurepcd", "patchpcd")
C_TYPES = {"UINT8": 8, "UINT16": 16, "UINT32": 32, "UINT64": 64, "BOOLEAN": "BOOL"}


class AutoGenError(Exception):
    pass


def sections(path):
    """Yields (section names in lower case, arch-free, line) for each content line."""
    current = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                current = [part.strip().split(".")[0].lower() for part in line[1:-1].split(",")]
                continue
            yield current, line


def read_dec(path, guids, pcds):
    for names, line in sections(path):
        if any(name in GUID_SECTIONS for name in names):
            match = re.match(r"(\w+)\s*=\s*(\{.*\})\s*$", line)
            if match:
                guids[match.group(1)] = match.group(2)
        elif any(name.startswith("pcds") for name in names):
            fields = [field.strip() for field in line.split("|")]
            if len(fields) >= 3 and "." in fields[0]:
                pcds[fields[0].split(".", 1)[1]] = (fields[1], fields[2])


def read_inf(path):
    info = {"defines": {}, "guids": [], "pcds": [], "sources": []}
    for names, line in sections(path):
        if "defines" in names:
            key, _, value = line.partition("=")
            info["defines"][key.strip()] = value.strip()
        elif any(name in GUID_SECTIONS for name in names):
            info["guids"].append(line.split("|", 1)[0].strip())
        elif any(name in PCD_SECTIONS for name in names):
            info["pcds"].append(line.split("|", 1)[0].strip().split(".", 1)[-1])
        elif "sources" in names:
            info["sources"].append(line.split("|", 1)[0].strip())
    return info


def c_value(value, kind):
    if kind == "BOOL":
        return "((BOOLEAN)%s)" % ("1U" if value.upper() in ("TRUE", "1", "0X1", "0X01") else "0U")
    number = int(value, 0)
    suffix = "ULL" if kind == 64 else "U"
    return "((UINT%d)0x%X%s)" % (kind, number, suffix)


def pcd_lines(name, default, c_type, overrides):
    kind = C_TYPES.get(c_type)
    if kind is None:
        raise AutoGenError("PCD %s: type %s is not supported on the host" % (name, c_type))
    value = c_value(overrides.get(name, default), kind)
    mode = "BOOL" if kind == "BOOL" else str(kind)
    size = 1 if kind == "BOOL" else kind // 8
    return [
        "#define _PCD_TOKEN_%s  0U" % name,
        "#define _PCD_SIZE_%s  %d" % (name, size),
        "#define _PCD_VALUE_%s  %s" % (name, value),
        "#define _PCD_GET_MODE_SIZE_%s  _PCD_SIZE_%s" % (name, name),
        "#define _PCD_GET_MODE_%s_%s  _PCD_VALUE_%s" % (mode, name, name),
    ]


def check_sources(inf_path, info, listed):
    compiled = sorted(os.path.basename(s) for s in listed if s)
    named = sorted(os.path.basename(s) for s in info["sources"] if s.endswith((".c", ".cpp")))
    if compiled != named:
        raise AutoGenError("%s lists %s, the host build compiles %s" % (inf_path, named, compiled))


def generate(args):
    guids, pcds = {}, {}
    for dec in args.dec:
        read_dec(dec, guids, pcds)
    overrides = dict(item.split("=", 1) for item in args.pcd)
    module = read_inf(args.module) if args.module else None
    libraries = [(path, read_inf(path)) for path in args.inf]
    for item in args.sources:
        path, _, files = item.partition("=")
        check_sources(path, read_inf(path), files.split(","))

    used_guids, used_pcds = [], []
    for info in ([module] if module else []) + [info for _, info in libraries]:
        used_guids += [g for g in info["guids"] if g not in used_guids]
        used_pcds += [p for p in info["pcds"] if p not in used_pcds]
    for dec in args.all_guids:
        extra = {}
        read_dec(dec, extra, {})
        used_guids += [g for g in extra if g not in used_guids]
    used_guids += [g for g in args.guid if g not in used_guids]

    missing = [g for g in used_guids if g not in guids] + [p for p in used_pcds if p not in pcds]
    if missing:
        raise AutoGenError("not declared in the given DEC files: " + ", ".join(missing))

    header = [
        "/* Generated by cmake/HostAutoGen.py: the host build's AutoGen.h. */",
        "#ifndef HOST_AUTOGEN_H_",
        "#define HOST_AUTOGEN_H_",
        "/*",
        "  DebugLib.h names a failed assertion's file by clang's __FILE_NAME__, the",
        "  base name alone; the host build names it by its path from the package",
        "  root (__FILE__ under -fmacro-prefix-map), as a GCC build of the firmware",
        "  names it by its path.",
        "*/",
        "#ifdef __FILE_NAME__",
        "#pragma clang diagnostic push",
        '#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"',
        "#undef __FILE_NAME__",
        "#pragma clang diagnostic pop",
        "#endif",
        "#ifdef __cplusplus",
        'extern "C" {',
        "#endif",
        "#include <Uefi.h>",
        "#include <Library/PcdLib.h>",
        "",
        "extern GUID  gEfiCallerIdGuid;",
        "extern CHAR8  *gEfiCallerBaseName;",
    ]
    header += ["extern EFI_GUID  %s;" % name for name in used_guids]
    header.append("")
    for name in used_pcds:
        header += pcd_lines(name, pcds[name][0], pcds[name][1], overrides)
    header += ["", "#ifdef __cplusplus", "}", "#endif", "#endif", ""]

    base_name = module["defines"].get("BASE_NAME", "") if module else "HostPlatform"
    caller_id = module["defines"].get("FILE_GUID", "00000000-0000-0000-0000-000000000000") if module else \
        "00000000-0000-0000-0000-000000000000"
    parts = caller_id.split("-")
    caller = "{ 0x%s, 0x%s, 0x%s, { %s } }" % (
        parts[0], parts[1], parts[2],
        ", ".join("0x" + (parts[3] + parts[4])[i:i + 2] for i in range(0, 16, 2)))
    source = [
        "/* Generated by cmake/HostAutoGen.py: the host build's AutoGen.c. */",
        '#include "%s"' % os.path.basename(args.out_h),
        "",
        "GLOBAL_REMOVE_IF_UNREFERENCED GUID  gEfiCallerIdGuid = %s;" % caller,
        'GLOBAL_REMOVE_IF_UNREFERENCED CHAR8  *gEfiCallerBaseName = "%s";' % base_name,
    ]
    source += ["GLOBAL_REMOVE_IF_UNREFERENCED EFI_GUID  %s = %s;" % (name, guids[name]) for name in used_guids]
    if module:
        entry = module["defines"].get("ENTRY_POINT")
        if not entry:
            raise AutoGenError("%s names no ENTRY_POINT" % args.module)
        constructors = [info["defines"]["CONSTRUCTOR"] for _, info in libraries if "CONSTRUCTOR" in info["defines"]]
        destructors = [info["defines"]["DESTRUCTOR"] for _, info in libraries if "DESTRUCTOR" in info["defines"]]
        prototype = "EFI_STATUS EFIAPI %s (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);"
        source[2:2] = ["#include <Library/DebugLib.h>", "#include <Library/UefiDriverEntryPoint.h>"]
        source += ["", "const UINT32  _gUefiDriverRevision = 0x00000000U;",
                   "const UINT32  _gDxeRevision = 0x00000000U;",
                   "const UINT8  _gDriverUnloadImageCount = 0U;", ""]
        source += [prototype % name for name in constructors + destructors + [entry]]
        source += ["", "VOID", "EFIAPI", "ProcessLibraryConstructorList (",
                   "  IN EFI_HANDLE        ImageHandle,", "  IN EFI_SYSTEM_TABLE  *SystemTable", "  )", "{",
                   "  EFI_STATUS  Status;", ""]
        for name in constructors:
            source += ["  Status = %s (ImageHandle, SystemTable);" % name, "  ASSERT_RETURN_ERROR (Status);"]
        source += ["  (VOID)Status;", "}", "", "VOID", "EFIAPI", "ProcessLibraryDestructorList (",
                   "  IN EFI_HANDLE        ImageHandle,", "  IN EFI_SYSTEM_TABLE  *SystemTable", "  )", "{",
                   "  EFI_STATUS  Status;", ""]
        for name in reversed(destructors):
            source += ["  Status = %s (ImageHandle, SystemTable);" % name, "  ASSERT_RETURN_ERROR (Status);"]
        source += ["  (VOID)Status;", "}", "", "EFI_STATUS", "EFIAPI", "ProcessModuleEntryPointList (",
                   "  IN EFI_HANDLE        ImageHandle,", "  IN EFI_SYSTEM_TABLE  *SystemTable", "  )", "{",
                   "  return %s (ImageHandle, SystemTable);" % entry, "}", "",
                   "EFI_STATUS", "EFIAPI", "ProcessModuleUnloadList (", "  IN EFI_HANDLE  ImageHandle", "  )", "{",
                   "  return EFI_SUCCESS;", "}"]
    source.append("")
    return "\n".join(header), "\n".join(source)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dec", action="append", default=[], required=True)
    parser.add_argument("--inf", action="append", default=[])
    parser.add_argument("--module")
    parser.add_argument("--all-guids", action="append", default=[])
    parser.add_argument("--guid", action="append", default=[])
    parser.add_argument("--pcd", action="append", default=[])
    parser.add_argument("--sources", action="append", default=[])
    parser.add_argument("--out-h", required=True)
    parser.add_argument("--out-c", required=True)
    args = parser.parse_args()
    try:
        header, source = generate(args)
    except (AutoGenError, OSError, ValueError) as error:
        print("HostAutoGen: %s" % error, file=sys.stderr)
        return 1
    write_if_changed(args.out_h, header)
    write_if_changed(args.out_c, source)
    return 0


if __name__ == "__main__":
    sys.exit(main())
