#!/usr/bin/env python3
"""Lists, for every i18n key, the texts the product reference quotes for it.

Usage: extract_quoted_texts.py REFERENCE.md [--json OUT] [--context]

A key is recognised in backticks or double quotes; a name without its prefix counts when a table
header says "keys under `prefix.`" or when it follows a full key with that prefix on the same line. Its texts are the double-quoted strings right
after it (optionally in parentheses, optionally after a "with `x` = y" clause) or the quoted text
right before a parenthesised key. A string with CJK characters is taken as zh-CN, others as en-US.
The output is a starting point for a human review, not the tables themselves: lists of labels, tables
and prose still have to be read by hand.
"""

import argparse
import json
import re
import sys

import i18n_keys

QUOTE = r'"([^"]*)"'
AFTER = re.compile(r'^(?:\s*with\s+`[^`]+`(?:\s*=\s*[^("]{0,40}?)?)?[\s,|(]*' + QUOTE + r'(?:\s*[/|]\s*' + QUOTE + r')?')
BEFORE = re.compile(QUOTE + r'\s*\(\s*$')


def extract(reference_path):
    keys = i18n_keys.all_keys(reference_path)
    key_set = set(keys)
    with open(reference_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    list_start = next(i for i, line in enumerate(lines) if line.startswith("Key list:"))
    token = re.compile(r'[`"]([A-Za-z][A-Za-z0-9_.]*)[`"]')
    under = re.compile(r"keys? under `([A-Za-z][A-Za-z0-9_.]*\.)`")
    found = {k: {"en": [], "zh": [], "lines": []} for k in keys}
    table_prefix = None  # "keys under `x.`" in a table header names the prefix of its rows
    for no, line in enumerate(lines, start=1):
        if list_start < no - 1 < list_start + 50:
            continue
        declared = under.search(line)
        if declared and line.startswith("|"):
            table_prefix = declared.group(1)
        elif not line.startswith("|"):
            table_prefix = None
        line_prefix = None  # a name written without its prefix continues the last full key's
        for m in token.finditer(line):
            key = m.group(1)
            if key in key_set:
                line_prefix = key.rsplit(".", 1)[0] + "."
            elif table_prefix and table_prefix + key in key_set:
                key = table_prefix + key
            elif line_prefix and "." not in key and line_prefix + key in key_set:
                key = line_prefix + key
            else:
                continue
            entry = found[key]
            if no not in entry["lines"]:
                entry["lines"].append(no)
            texts = []
            after = AFTER.match(line[m.end():])
            if after:
                texts = [t for t in after.groups() if t is not None]
            else:
                before = BEFORE.search(line[:m.start()])
                if before:
                    texts = [before.group(1)]
            for text in texts:
                if text in key_set:
                    continue
                lang = "zh" if i18n_keys.has_cjk(text) else "en"
                if text not in entry[lang]:
                    entry[lang].append(text)
    return keys, found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reference")
    parser.add_argument("--json", help="write the findings as JSON to this file")
    parser.add_argument("--context", action="store_true", help="print the referring lines")
    args = parser.parse_args()
    keys, found = extract(args.reference)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(found, f, ensure_ascii=False, indent=1)
    with open(args.reference, encoding="utf-8") as f:
        lines = f.read().splitlines()
    quoted = 0
    for key in keys:
        e = found[key]
        if e["en"] or e["zh"]:
            quoted += 1
        print(f"{key}\tEN={e['en']}\tZH={e['zh']}\tL={e['lines']}")
        if args.context:
            for no in e["lines"]:
                line = lines[no - 1]
                at = max(line.find(key) - 120, 0)
                print(f"    {no}: …{line[at:at + 360]}…")
    mentioned = sum(1 for k in keys if found[k]["lines"])
    print(f"# {len(keys)} keys, {mentioned} mentioned, {quoted} with quoted texts", file=sys.stderr)


if __name__ == "__main__":
    main()
