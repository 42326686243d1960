#!/usr/bin/env python3
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
"""Builds the package's firmware with EDK II's own tools, in a workspace of the build tree.

  basetools  builds the C tools of the tree's BaseTools, in the tree
  ovmf       OVMF X64 with the package's driver, the QEMU board's stand-in platform
             driver and its test driver in the DXE firmware volume
  package    the package DSC, every module of the package, with each tool chain
  toolchain  prints the tree's GCC tool chain tag

BaseTools are built where they belong: upstream's take MdePkg's headers from
the tree they sit in, so a copy elsewhere does not build. Beyond that the EDK II
tree is only read. The workspace holds Conf/, the generated platform
description, Build/, and packages/, where a link named OskanSetBayAndSlotPkg
points at the repository, so that the package is found on PACKAGES_PATH by the
name platforms use.

The tool chains are the tree's own, as its tools_def template defines them: GCC
where it has that tag (since edk2-stable202305; upstream removed GCC5 in
edk2-stable202605), GCC5 on older trees, and CLANGPDB where it has that.
"""
import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys

import ovmf_platform

PACKAGE_NAME = "OskanSetBayAndSlotPkg"
PLATFORM_FOLDER = "QemuBoard"
OVMF_DEFINES = ["NETWORK_ENABLE=FALSE", "NETWORK_ALLOW_HTTP_CONNECTIONS=FALSE"]
# The tools CLANGPDB runs, all from one folder (ENV(CLANG_BIN)).
CLANGPDB_TOOLS = ("clang", "lld-link", "llvm-lib", "llvm-rc")
CLANGPDB_FOLDERS = ("/usr/lib/llvm-14/bin", "/usr/bin")
# EDK II's Python tools run on the interpreter apt installs, not on whatever
# python3 comes first on PATH.
DEBIAN_PYTHON = "/usr/bin/python3"
# A make jobserver of the caller means nothing to the tools' own make runs.
CALLER_MAKE_VARIABLES = ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")


class BuildError(Exception):
    pass


# Lines of a failed step's log repeated on the terminal.
FAILURE_TAIL_LINES = 40


def run(command, log, **kwargs):
    """Runs a step with its output in log, which is named on the terminal and, on failure, shown."""
    print("build_firmware: %s (log %s)" % (" ".join(command), log), flush=True)
    os.makedirs(os.path.dirname(log), exist_ok=True)
    with open(log, "w") as out:
        status = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, **kwargs).returncode
    if status != 0:
        with open(log, errors="replace") as f:
            sys.stderr.writelines(f.readlines()[-FAILURE_TAIL_LINES:])
        raise BuildError("failed: %s; the whole log is %s" % (" ".join(command), log))


def tools_folder(args):
    return os.path.join(args.edk2, "BaseTools")


# A tool of the C tools' output folder, there once they are built.
BUILT_TOOL = os.path.join("Source", "C", "bin", "GenFw")


def basetools(args):
    source = os.path.join(tools_folder(args), "Source", "C")
    if not os.access(source, os.W_OK):
        # A tree one may only read serves if its tools are built already.
        if os.access(os.path.join(tools_folder(args), BUILT_TOOL), os.X_OK):
            return
        raise BuildError("%s is not writable and its tools are not built: build them there first "
                         "(make -C %s) or use a tree of your own" % (source, source))
    run(["make", "-C", source, "-j", str(args.jobs)], log_path(args, "basetools"), env=tool_environment(args))


def tools_def_template(args):
    path = os.path.join(tools_folder(args), "Conf", "tools_def.template")
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError as error:
        raise BuildError("%s: %s" % (path, error.strerror))


def has_toolchain(template, tag):
    """Whether the template defines the tag: every tag has its FAMILY line."""
    return re.search(r"^\*_%s_\*_\*_FAMILY\s*=" % re.escape(tag), template, re.MULTILINE) is not None


# The GCC tool chain tag, newest name first.
GCC_TAGS = ("GCC", "GCC5")


def gcc_toolchain(args):
    template = tools_def_template(args)
    for tag in GCC_TAGS:
        if has_toolchain(template, tag):
            return tag
    raise BuildError("%s defines none of the tool chains %s" % (tools_folder(args), ", ".join(GCC_TAGS)))


def default_toolchains(args):
    """The GCC tag, and CLANGPDB where the tree has it."""
    chains = [gcc_toolchain(args)]
    if has_toolchain(tools_def_template(args), "CLANGPDB"):
        chains.append("CLANGPDB")
    return chains


def clang_folder():
    for folder in CLANGPDB_FOLDERS:
        if all(os.access(os.path.join(folder, tool), os.X_OK) for tool in CLANGPDB_TOOLS):
            return folder + "/"
    raise BuildError("CLANGPDB needs %s in one folder (Debian packages clang, lld, llvm)" % ", ".join(CLANGPDB_TOOLS))


def tool_environment(args):
    env = {key: value for key, value in os.environ.items() if key not in CALLER_MAKE_VARIABLES}
    env["PYTHON_COMMAND"] = args.python
    return env


def workspace_environment(args, toolchain):
    """The variables edksetup.sh would set, for this workspace."""
    tools = tools_folder(args)
    env = tool_environment(args)
    env.update(WORKSPACE=args.work, EDK_TOOLS_PATH=tools, CONF_PATH=os.path.join(args.work, "Conf"),
               PACKAGES_PATH=os.pathsep.join([os.path.join(args.work, "packages"), args.edk2]))
    env["PATH"] = os.path.join(tools, "BinWrappers", "PosixLike") + os.pathsep + env.get("PATH", "")
    if toolchain == "CLANGPDB":
        env["CLANG_BIN"] = clang_folder()
        env["CLANG_HOST_BIN"] = ""
    return env


def prepare_workspace(args):
    conf = os.path.join(args.work, "Conf")
    os.makedirs(conf, exist_ok=True)
    templates = os.path.join(tools_folder(args), "Conf")
    for name in ("target", "tools_def", "build_rule"):
        template, copy = os.path.join(templates, name + ".template"), os.path.join(conf, name + ".txt")
        # A new time stamp on Conf/ would make the next build start from scratch.
        if not os.path.exists(copy) or not filecmp.cmp(template, copy, shallow=False):
            shutil.copyfile(template, copy)
    packages = os.path.join(args.work, "packages")
    os.makedirs(packages, exist_ok=True)
    link = os.path.join(packages, PACKAGE_NAME)
    if os.path.islink(link) and os.readlink(link) != args.package:
        os.unlink(link)
    if not os.path.islink(link):
        os.symlink(args.package, link)


def log_path(args, name):
    return os.path.join(args.work, "logs", name + ".log")


def edk2_build(args, platform, toolchain, log, defines=()):
    command = ["build", "-p", platform, "-a", "X64", "-t", toolchain, "-b", "DEBUG", "-n", str(args.jobs)]
    for define in defines:
        command += ["-D", define]
    run(command, log_path(args, log), cwd=args.work, env=workspace_environment(args, toolchain))


def ovmf(args):
    prepare_workspace(args)
    platform = ovmf_platform.generate(args.edk2, args.work, PLATFORM_FOLDER)
    toolchain = gcc_toolchain(args)
    edk2_build(args, platform, toolchain, "ovmf-" + toolchain, OVMF_DEFINES)


def package(args):
    prepare_workspace(args)
    for toolchain in args.toolchain or default_toolchains(args):
        edk2_build(args, "%s/%s.dsc" % (PACKAGE_NAME, PACKAGE_NAME), toolchain, "package-" + toolchain)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("step", choices=("basetools", "ovmf", "package", "toolchain"))
    parser.add_argument("--edk2", required=True, help="the EDK II tree (its BaseTools are built in it)")
    parser.add_argument("--work", required=True, help="the workspace folder")
    parser.add_argument("--package", help="the repository root, the package's folder")
    parser.add_argument("--toolchain", action="append", default=[], help="package: a tool chain tag of the tree (default: its GCC tag, and CLANGPDB where it has it)")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)), help="default: the usable cores")
    parser.add_argument("--python", default=DEBIAN_PYTHON if os.access(DEBIAN_PYTHON, os.X_OK) else sys.executable,
                        help="PYTHON_COMMAND of EDK II's tools (default: Debian's)")
    parser.add_argument("--stamp", help="a file touched when the step succeeded")
    args = parser.parse_args()
    args.edk2 = os.path.abspath(args.edk2)
    args.work = os.path.abspath(args.work)
    if args.package:
        args.package = os.path.abspath(args.package)
    if args.step in ("ovmf", "package") and not args.package:
        parser.error("%s needs --package" % args.step)
    os.makedirs(args.work, exist_ok=True)
    try:
        {"basetools": basetools, "ovmf": ovmf, "package": package,
         "toolchain": lambda args: print(gcc_toolchain(args))}[args.step](args)
    except (BuildError, ovmf_platform.PlatformError, OSError) as error:
        print("build_firmware: %s" % error, file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
