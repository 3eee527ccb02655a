"""Shared helpers for the i18n tools: the key list and placeholder parsing.

The key list is read from the product reference text (a markdown file), whose localisation section
lists every key grouped by family in table order.
"""

import re

FAMILY_LINE = re.compile(r"^- `([A-Za-z]+)\.` \((\d+)\): (.*)$")
PLACEHOLDER = re.compile(r"\{([A-Za-z0-9_]+)\}")

# The early test page's keys are not named in the reference text; these are ours.
SCAFFOLD_KEYS = ["subtitle", "row1", "row2", "row3", "row4", "statusOn", "statusOff"]


def read_key_list(reference_path):
    """Returns [(family, count, [full keys])] in table order."""
    families = []
    with open(reference_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("Key list:"))
    for line in lines[start + 1:]:
        if line.startswith("**"):
            break
        m = FAMILY_LINE.match(line)
        if not m:
            continue
        family, count, rest = m.group(1), int(m.group(2)), m.group(3)
        if family == "scaffold":
            names = SCAFFOLD_KEYS
        else:
            names = [n.strip() for n in rest.split(",")]
        families.append((family, count, [f"{family}.{n}" for n in names]))
    return families


def all_keys(reference_path):
    return [k for _, _, keys in read_key_list(reference_path) for k in keys]


def placeholders(text):
    return set(PLACEHOLDER.findall(text))


def has_cjk(text):
    return any("\u3400" <= ch <= "\u9fff" or "\u3000" <= ch <= "\u303f" or "\uff00" <= ch <= "\uffef"
               for ch in text)
