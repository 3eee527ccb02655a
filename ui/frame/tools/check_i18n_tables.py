#!/usr/bin/env python3
"""Checks the two interface text tables against each other (and, optionally, the key list).

Usage: check_i18n_tables.py [I18N_DIR] [--reference REFERENCE.md]

Without a reference: both tables hold the same keys in the same order, no text is blank, every key
uses the same placeholders in both languages, no brace stands outside a placeholder, and plural keys
come in "_one"/"_other" pairs. With a reference (the product text that lists every key by family),
the keys must also be exactly those of its key list, in its order, and every text the reference quotes
for a key is compared with the tables; those differences are printed for review but do not fail the
check, because the quote finder also picks up quoted values that are not texts.

Exits 1 when a structural check fails.
"""

import argparse
import collections
import json
import os
import re
import sys

import i18n_keys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DIR = os.path.normpath(os.path.join(HERE, "..", "i18n"))
LOCALES = ("zh-CN", "en-US")
BRACE_OUTSIDE = re.compile(r"[{}]")


def load(directory, locale):
    with open(os.path.join(directory, f"{locale}.json"), encoding="utf-8") as f:
        return json.load(f, object_pairs_hook=collections.OrderedDict)


def structural_problems(tables):
    zh, en = tables["zh-CN"], tables["en-US"]
    problems = []
    if list(zh) != list(en):
        only_zh = [k for k in zh if k not in en]
        only_en = [k for k in en if k not in zh]
        problems.append(f"key sets or order differ; only zh-CN: {only_zh[:10]}, only en-US: {only_en[:10]}")
    for key in zh:
        if key not in en:
            continue
        for locale, text in (("zh-CN", zh[key]), ("en-US", en[key])):
            if not isinstance(text, str) or not text.strip():
                problems.append(f"{key}: blank or non-text value in {locale}")
            elif BRACE_OUTSIDE.search(i18n_keys.PLACEHOLDER.sub("", text)):
                problems.append(f"{key}: brace outside a placeholder in {locale}: {text!r}")
        if isinstance(zh[key], str) and isinstance(en[key], str):
            if i18n_keys.placeholders(zh[key]) != i18n_keys.placeholders(en[key]):
                problems.append(f"{key}: placeholders differ: {en[key]!r} / {zh[key]!r}")
    for key in en:
        for suffix, partner in (("_one", "_other"), ("_other", "_one")):
            if key.endswith(suffix) and key[: -len(suffix)] + partner not in en:
                problems.append(f"{key}: plural partner {partner} missing")
    return problems


def reference_problems(tables, reference):
    families = i18n_keys.read_key_list(reference)
    expected = [key for _, _, keys in families for key in keys]
    problems = []
    if list(tables["en-US"]) != expected:
        missing = [k for k in expected if k not in tables["en-US"]]
        extra = [k for k in tables["en-US"] if k not in expected]
        problems.append(f"keys differ from the key list; missing: {missing[:10]}, extra: {extra[:10]}")
    for family, count, keys in families:
        if len(keys) != count:
            problems.append(f"family {family}: the key list names {len(keys)} keys for a count of {count}")
    return problems


def quoted_differences(tables, reference):
    import extract_quoted_texts

    _, found = extract_quoted_texts.extract(reference)
    notes = []
    for key, quotes in found.items():
        for locale, lang in (("en-US", "en"), ("zh-CN", "zh")):
            text = tables[locale].get(key)
            if quotes[lang] and text not in quotes[lang]:
                notes.append(f"{key} [{locale}]: table {text!r}, quoted {quotes[lang]}")
    return notes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("directory", nargs="?", default=DEFAULT_DIR)
    parser.add_argument("--reference", help="the product text whose key list the tables follow")
    args = parser.parse_args()

    tables = {locale: load(args.directory, locale) for locale in LOCALES}
    problems = structural_problems(tables)
    if args.reference:
        problems += reference_problems(tables, args.reference)
        for note in quoted_differences(tables, args.reference):
            print(f"review: {note}")
    for problem in problems:
        print(f"error: {problem}")
    print(f"{len(tables['en-US'])} keys per table, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
