#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The package's copyright file as Debian reads it:
#   check-copyright.py COPYRIGHT LICENSE FONT_NOTICE
# it parses as the machine-readable format 1.0; every license a Files
# paragraph names has its text; the project's files are under MIT with
# LICENSE's holder and text word for word, and the font's notice is there.
# Prints what is wrong and exits with 1, or says "ok".
import re
import sys

from debian import copyright as dep5

path, license_path, font_path = sys.argv[1:4]
problems = []


def words(text):
    return " ".join(text.split())


with open(path, encoding="utf-8") as f:
    try:
        parsed = dep5.Copyright(f, strict=True)
    except (dep5.Error, ValueError) as e:
        print(f"FAIL: {path} is not in the machine-readable format: {e}")
        sys.exit(1)

texts = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
files = list(parsed.all_files_paragraphs())
if not files or files[0].files != ("*",):
    problems.append("the first Files paragraph is not 'Files: *'")
for p in files:
    lic = p.license
    for name in re.split(r"\s+(?:or|and)\s+", lic.synopsis):
        if not lic.text.strip() and not texts.get(name, "").strip():
            problems.append(f"Files: {' '.join(p.files)}: no text for license '{name}'")
    if not (p.copyright or "").strip():
        problems.append(f"Files: {' '.join(p.files)}: no Copyright")

with open(license_path, encoding="utf-8") as f:
    licence = f.read()
holder = re.search(r"^Copyright (?:\(c\) )?(.+)$", licence, re.M).group(1)
ours = files[0] if files else None
if ours is not None:
    if ours.license.synopsis != "MIT":
        problems.append(f"'Files: *' is under '{ours.license.synopsis}', not MIT")
    if words(ours.copyright) != words(holder):
        problems.append(f"'Files: *' names '{ours.copyright}', LICENSE '{holder}'")
permission = licence[licence.index("Permission is hereby granted"):]
if words(texts.get("MIT", "")) != words(permission):
    problems.append("the MIT license's text is not LICENSE's")

with open(font_path, encoding="utf-8") as f:
    font = f.read()
notice = words(font[font.index("Permission is hereby granted"):])
if not any(words(t) == notice for t in texts.values()):
    problems.append("no license paragraph holds the font's notice")
if not any("Bolkhovityanov" in (p.copyright or "") for p in files):
    problems.append("no Files paragraph names the font's copyright holder")

for problem in problems:
    print(f"FAIL: {path}: {problem}")
if not problems:
    print(f"ok: {path} is machine-readable, MIT as LICENSE says, with the font's notice")
sys.exit(1 if problems else 0)
