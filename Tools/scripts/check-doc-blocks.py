#!/usr/bin/env python3
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Checks the Doxygen blocks of the package's functions and protocol members.

Every /** ... **/ block that stands before a function, or before the typedef of
a function pointer, must name each of its parameters with @param and, unless
the function returns VOID, say what it returns with @retval or @return. Each
GUID value macro of Include/ must hold the value the DEC gives the GUID.
Prints one line per fault; exit status 1 when there is any.

  check-doc-blocks.py PACKAGE_DIR
"""
import os
import re
import sys

FOLDERS = ("Include", "Feature", "Library")
SUFFIXES = (".h", ".c", ".cpp")
BLOCK = re.compile(r"/\*\*(.*?)\*\*/", re.S)
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
# Words that qualify a declaration but are neither its type nor its name.
QUALIFIERS = {"STATIC", "static", "inline", "EFIAPI", "typedef", "extern", "IN", "OUT", "OPTIONAL",
              "CONST", "const", "UNALIGNED"}
PARAM = re.compile(r"@param(?:\s*\[[^\]]*\])?\s+(\w+)")
GUID_MACRO = re.compile(r"#define\s+(\w+_GUID)\s*\\\s*\n\s*\{([^;]*?\})\s*\}", re.S)
DEC_GUID = re.compile(r"^\s*(g\w+)\s*=\s*\{(.*\})\s*\}\s*$", re.M)


def split_top_level(text):
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


def closing_paren(text, open_index):
    depth = 0
    for i in range(open_index, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def declaration(text):
    """(name, return words, parameter names) of the function or function-pointer
    typedef that text begins with, or None when it begins with something else."""
    text = re.sub(r"//[^\n]*", "", text)
    end = min([i for i in (text.find(";"), text.find("{")) if i >= 0] or [len(text)])
    head = text[:end]
    if head.lstrip().startswith("#") or "(" not in head:
        return None
    pointer = re.match(r"\s*typedef\s+(.*?)\(\s*EFIAPI\s*\*\s*(\w+)\s*\)\s*\(", head, re.S)
    if pointer:
        returns, name, open_index = pointer.group(1), pointer.group(2), pointer.end() - 1
    else:
        function = re.match(r"\s*((?:[\w*]+\s+)+?)\**(\w+)\s*\(", head, re.S)
        if not function or function.group(1).split()[0] in ("typedef", "struct", "return"):
            return None
        returns, name, open_index = function.group(1), function.group(2), function.end() - 1
    close = closing_paren(head, open_index)
    if close < 0:
        return None
    params = []
    for part in split_top_level(head[open_index + 1:close]):
        words = [w for w in IDENTIFIER.findall(re.sub(r"\[[^\]]*\]", "", part)) if w not in QUALIFIERS]
        if words and words != ["VOID"]:
            params.append(words[-1])
    return name, [w for w in returns.replace("*", " * ").split() if w not in QUALIFIERS], params


def check_file(path, faults):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for block in BLOCK.finditer(text):
        comment = block.group(1)
        if "@file" in comment:
            continue
        found = declaration(text[block.end():])
        if not found:
            continue
        name, returns, params = found
        line = text.count("\n", 0, block.end()) + 1
        documented = set(PARAM.findall(comment))
        for param in params:
            if param not in documented:
                faults.append("%s:%d: %s: no @param %s" % (path, line, name, param))
        if returns != ["VOID"] and not re.search(r"@(retval|return)\b", comment):
            faults.append("%s:%d: %s: returns %s but has no @retval or @return" % (path, line, name, " ".join(returns)))


def normalise(value):
    return [int(n, 16) for n in re.findall(r"0x[0-9A-Fa-f]+", value)]


def check_guids(root, faults):
    with open(os.path.join(root, "OskanSetBayAndSlotPkg.dec"), encoding="utf-8") as f:
        dec = {name: normalise(value) for name, value in DEC_GUID.findall(f.read())}
    for folder, _, files in os.walk(os.path.join(root, "Include")):
        for name in sorted(files):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for macro, value in GUID_MACRO.findall(text):
                variables = re.findall(r"extern\s+EFI_GUID\s+(g\w+)\s*;", text[text.index(macro):])
                if not variables or variables[0] not in dec:
                    faults.append("%s: %s: no GUID of the DEC follows it" % (path, macro))
                elif normalise(value) != dec[variables[0]]:
                    faults.append("%s: %s differs from the DEC's %s" % (path, macro, variables[0]))


def main():
    root = sys.argv[1]
    faults = []
    for top in FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    check_file(os.path.join(folder, name), faults)
    check_guids(root, faults)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
