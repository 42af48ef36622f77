#!/usr/bin/env python3
"""The third-party code linked into veldrin.exe, found from the linker's map, and its notices.

  windows-notices.py --map <veldrin.exe's link map> --build-dir <its build folder>
                     --qt-prefix <the Qt it linked> --qt-source <that Qt's source tree> [--update]

Every object the linker took is assigned to a component: Veldrin's own, Qt, each piece of code Qt
bundles (as its qt_attribution.json files describe it), OpenSSL, the GCC runtime, winpthreads or
the rest of the MinGW-w64 runtime. An object that fits none stops the check: new code must not
ship without its notice.

Each component's notice lives in src/resources/licenses: the list `libraries` names the ones every
build ships, `windows/libraries` those only veldrin.exe links, in the form the About box reads,
and the texts beside them. Qt's bundled code gets its texts from the Qt source (its copyright line
and licence file), the MinGW-w64 runtime from Debian's copyright file of the package it comes
from. --update writes windows/libraries and the texts made from those sources; without it they
are compared, and any difference (a component linked but not listed, or listed but no longer
linked, or a text that changed with its source) fails with what to do.
"""

import argparse
import fnmatch
import json
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LICENSES = os.path.join(TOP, "src", "resources", "licenses")
WINDOWS = os.path.join(LICENSES, "windows")
MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-common/copyright"

# Qt's own folders (under src/) holding attributions that name no files: where their code is
# compiled. Third-party folders need none: their whole folder is the code.
FOLDER_FILES = {
    "gui/painting": ["qgrayraster.c"],
    "gui/text": ["qfontsubset_agl.cpp"],
    "corelib/tools": ["qhash.cpp"],
    "corelib/kernel": ["qeventdispatcher_cf.mm"],
    "gui/opengl": ["qopenglext.h", "qopengles2ext.h"],
    "gui/vulkan": ["qvulkanfunctions.h"],
}
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc", ".mm")

# Components that are not Qt's bundled code: (key, the name the lists give it).
VELDRIN = "Veldrin"
QT = "Qt 6"
OPENSSL = "OpenSSL 3"
GCC = "The GCC runtime (libgcc, libstdc++)"
WINPTHREADS = "winpthreads (MinGW-w64)"
MINGW = "The MinGW-w64 runtime"


def set_licenses(folder):
    global LICENSES, WINDOWS
    LICENSES = folder
    WINDOWS = os.path.join(folder, "windows")


def fail(message):
    print("windows-notices: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def linked_objects(map_path):
    """(archive or None, object path) for everything the map says the linker took."""
    taken = []
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    section = None
    member = re.compile(r"^(\S.*\.a)\((.+)\)$")
    for line in lines:
        if line.startswith("Archive member included"):
            section = "archive"
            continue
        if line.startswith(("Discarded input sections", "Allocating common symbols",
                            "Memory Configuration")):
            section = None
            continue
        if line.startswith("Linker script and memory map"):
            section = "script"
            continue
        if section == "archive":
            m = member.match(line)
            if m:
                taken.append((m.group(1), m.group(2)))
        elif section == "script" and line.startswith("LOAD "):
            path = line[5:].strip()
            if path != "linker stubs" and not path.endswith(".a"):
                taken.append((None, path))
    if not taken:
        fail(f"{map_path} lists nothing the linker took: is it a GNU ld map (-Wl,-Map)?")
    return taken


def read_json(path):
    with open(path, encoding="utf-8") as f:
        data = json.loads(f.read(), strict=False)
    return data if isinstance(data, list) else [data]


def qt_attributions(qt_source):
    """Qt's bundled code: each with the object names that carry it."""
    entries = []
    sources = []
    for root, dirs, files in os.walk(os.path.join(qt_source, "src")):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".c", ".cc", ".cpp", ".cxx")):
                sources.append(os.path.join(root, name))
    for root, dirs, files in os.walk(os.path.join(qt_source, "src")):
        dirs.sort()
        if "qt_attribution.json" not in files:
            continue
        for entry in read_json(os.path.join(root, "qt_attribution.json")):
            ident = entry.get("Id")
            if not ident:
                continue
            named = entry.get("Files")
            third_party = "/3rdparty/" in root + "/"
            rel = os.path.relpath(root, os.path.join(qt_source, "src"))
            if named:
                files_of = [os.path.join(root, n) for n in named.split()]
                files_of = [g for p in files_of for g in expand(p)]
            elif third_party:
                files_of = [os.path.join(r, n) for r, _, fs in os.walk(root) for n in fs
                            if n.endswith(SOURCE_SUFFIXES)]
            elif rel in FOLDER_FILES:
                files_of = [os.path.join(root, n) for n in FOLDER_FILES[rel]]
            else:
                fail(f"{root}/qt_attribution.json: {ident} names no files; "
                     "say in FOLDER_FILES where its code is compiled")
            objects = set()
            for path in files_of:
                if path.endswith((".c", ".cc", ".cpp", ".cxx")):
                    objects.add(os.path.basename(path) + ".obj")
            # Code included into one of Qt's own sources is compiled in that source's object.
            names = {os.path.basename(p) for p in files_of}
            include = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.M)
            for source in sources:
                if third_party and source.startswith(root + os.sep):
                    continue
                with open(source, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for target in include.findall(text):
                    base = os.path.basename(target)
                    if base not in names:
                        continue
                    # A bundled file is included by a path into its folder; Qt's own files by name.
                    if third_party and os.path.basename(rel) not in target.split("/"):
                        continue
                    objects.add(os.path.basename(source) + ".obj")
            entries.append({"id": ident, "entry": entry, "root": root, "objects": objects})
    return entries


def expand(path):
    if any(c in path for c in "*?["):
        folder = os.path.dirname(path)
        return [os.path.join(folder, n) for n in sorted(os.listdir(folder))
                if fnmatch.fnmatch(n, os.path.basename(path))]
    if os.path.isdir(path):
        return [os.path.join(r, n) for r, _, fs in os.walk(path) for n in fs]
    return [path]


def classify(taken, attributions, build_dir, qt_prefix):
    """Maps each linked object to components; fails on any it cannot place."""
    by_object = {}
    for a in attributions:
        for o in a["objects"]:
            by_object.setdefault(o, set()).add(a["id"])
    found = {}  # component -> example object
    unplaced = []
    for archive, obj in taken:
        path = archive or obj
        if os.path.isabs(path):
            path = os.path.normpath(path)
        base_archive = os.path.basename(archive) if archive else ""
        name = os.path.basename(obj)
        where = f"{base_archive}({name})" if archive else obj
        if not os.path.isabs(path) or path.startswith(build_dir + os.sep):
            found.setdefault(VELDRIN, where)
        elif base_archive == "libcrypto.a":
            found.setdefault(OPENSSL, where)
        elif re.match(r"libQt6Bundled", base_archive):
            ids = by_object.get(name)
            if not ids:
                unplaced.append(where + " (Qt bundled code no qt_attribution.json covers)")
            for i in sorted(ids or ()):
                found.setdefault("qt:" + i, where)
        elif path.startswith(qt_prefix + os.sep):
            found.setdefault(QT, where)
            for i in sorted(by_object.get(name, ())):
                found.setdefault("qt:" + i, where)
        elif "/gcc/x86_64-w64-mingw32/" in path and (
                re.match(r"lib(stdc\+\+|supc\+\+|gcc|gcc_eh|ssp|ssp_nonshared)\.a$", base_archive)
                or re.match(r"crt(begin|end)\.o$", name)):
            found.setdefault(GCC, where)
        elif base_archive in ("libwinpthread.a", "libpthread.a") and name.startswith("libwinpthread"):
            found.setdefault(WINPTHREADS, where)
        elif path.startswith("/usr/x86_64-w64-mingw32/lib/"):
            found.setdefault(MINGW, where)
        else:
            unplaced.append(where)
    if unplaced:
        fail("the linker took objects that no component with a notice covers:\n  "
             + "\n  ".join(sorted(set(unplaced))[:30])
             + "\nSay in scripts/windows-notices.py which component they belong to, and give it a notice.")
    return found


def text_file_name(title):
    return re.sub(r"[^A-Za-z0-9]+", "-", title).strip("-") + ".txt"


def attribution_text(a, qt_source):
    e = a["entry"]
    files = e.get("LicenseFile") or e.get("LicenseFiles")
    # Code in the public domain comes with no licence file; its entry says so.
    files = files if isinstance(files, list) else [files] if files else []
    if not files and "public domain" not in e.get("License", "").lower():
        fail(f"{a['root']}: {a['id']} names no licence file")
    parts = [e["Name"]]
    if e.get("QtUsage"):
        parts.append(e["QtUsage"])
    if e.get("Version"):
        parts.append("Version: " + e["Version"])
    ident = f" ({e['LicenseId']})" if e.get("LicenseId") else ""
    parts.append(f"Licence: {e.get('License', '')}{ident}")
    copyright_line = e.get("Copyright")
    if isinstance(copyright_line, list):
        copyright_line = "\n".join(copyright_line)
    if copyright_line:
        parts.append(copyright_line.strip())
    text = "\n".join(parts) + "\n\n"
    for name in files:
        path = os.path.normpath(os.path.join(a["root"], name))
        if not os.path.isfile(path):
            fail(f"{path}, the licence of {e['Name']}, is not in the Qt source")
        with open(path, encoding="utf-8", errors="replace") as f:
            text += f.read().strip("\n") + "\n\n"
    return text.rstrip("\n") + "\n"


def mingw_text():
    if not os.path.isfile(MINGW_COPYRIGHT):
        fail(f"{MINGW_COPYRIGHT} is missing: install mingw-w64-common (scripts/install-deps.sh --windows)")
    with open(MINGW_COPYRIGHT, encoding="utf-8") as f:
        copyright_file = f.read()
    return ("The MinGW-w64 runtime (mingw-w64-crt: the start-up code, the C library additions such as\n"
            "the gdtoa number formatting, and the import libraries of Windows' own DLLs).\n"
            "Below is Debian's copyright file of the mingw-w64 source it was built from, which names\n"
            "every part's authors and licence (the runtime is ZPL-2.1, with parts under the\n"
            "licences it lists).\n\n" + copyright_file.rstrip("\n") + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", required=True)
    parser.add_argument("--qt-source", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--qt-prefix", required=True)
    parser.add_argument("--licenses", default=LICENSES,
                        help="the folder of the lists and texts (src/resources/licenses)")
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    set_licenses(os.path.abspath(args.licenses))

    attributions = qt_attributions(args.qt_source)
    found = classify(linked_objects(args.map), attributions,
                     os.path.abspath(args.build_dir), os.path.abspath(args.qt_prefix))
    for needed in (VELDRIN, QT, OPENSSL):
        if needed not in found:
            fail(f"the map shows nothing of {needed}: is it veldrin.exe's map?")

    # Windows' own list, in a fixed order: Qt's bundled code by name, then the runtime.
    wanted = []  # (title, [text file names relative to LICENSES], generated text or None)
    by_id = {a["id"]: a for a in attributions}
    bundled = sorted((by_id[k[3:]] for k in found if k.startswith("qt:")),
                     key=lambda a: a["entry"]["Name"].lower())
    for a in bundled:
        title = "Qt: " + a["entry"]["Name"]
        name = "windows/" + text_file_name("qt-" + a["id"])
        wanted.append((title, [name], attribution_text(a, args.qt_source), found["qt:" + a["id"]]))
    if GCC in found:
        wanted.append((GCC, ["GPL-3.0.txt", "windows/GCC-runtime-exception-3.1.txt"], None, found[GCC]))
    if WINPTHREADS in found:
        wanted.append((WINPTHREADS, ["windows/winpthreads.txt"], None, found[WINPTHREADS]))
    if MINGW in found:
        wanted.append((MINGW, ["windows/mingw-w64-runtime.txt"], mingw_text(), found[MINGW]))

    header = ("# The components only veldrin.exe links (Qt's bundled code and the MinGW-w64 runtime),\n"
              "# after those of the list beside this folder, in the same form. Written by\n"
              "# scripts/windows-notices.py --update from the link map of veldrin.exe; packing checks it.\n")
    listing = header + "".join(f"{t} = {' '.join(files)}\n" for t, files, _, _ in wanted)
    problems = []
    list_path = os.path.join(WINDOWS, "libraries")
    if args.update:
        os.makedirs(WINDOWS, exist_ok=True)
        for name in os.listdir(WINDOWS):
            if name.startswith("qt-") or name == "mingw-w64-runtime.txt":
                os.remove(os.path.join(WINDOWS, name))
        for _, files, text, _ in wanted:
            if text is not None:
                with open(os.path.join(LICENSES, files[0]), "w", encoding="utf-8") as f:
                    f.write(text)
        with open(list_path, "w", encoding="utf-8") as f:
            f.write(listing)
    else:
        current = open(list_path, encoding="utf-8").read() if os.path.isfile(list_path) else ""
        listed = {l.split(" = ")[0] for l in current.splitlines() if " = " in l and not l.startswith("#")}
        for title, files, text, example in wanted:
            if title not in listed:
                problems.append(f"{title} is linked (e.g. {example}) but has no notice in {list_path}")
            elif text is not None:
                path = os.path.join(LICENSES, files[0])
                if not os.path.isfile(path) or open(path, encoding="utf-8").read() != text:
                    problems.append(f"the notice {path} differs from what its source says now")
        for title in sorted(listed - {t for t, _, _, _ in wanted}):
            problems.append(f"{title} has a notice in {list_path} but is no longer linked")
        if current and not problems and current != listing:
            problems.append(f"{list_path} is not in the order and form the script writes")
    for title, files, _, _ in wanted:
        for name in files:
            if not args.update and not os.path.isfile(os.path.join(LICENSES, name)):
                problems.append(f"{name}, a text of {title}, is missing")
    if problems:
        fail("\n  ".join(["the notices do not match what veldrin.exe links:"] + problems)
             + "\nRun scripts/windows-notices.py --update with the same arguments, look at the"
             + " change, and commit it.")
    for title, _, _, example in wanted:
        print(f"  {title}  (e.g. {example})")
    print(f"windows-notices: {len(wanted)} components beyond Veldrin, Qt and OpenSSL; "
          + ("written" if args.update else "each has its notice"))


if __name__ == "__main__":
    main()
