#!/usr/bin/env python3
"""Checks that every object in a file of JSON lines starts with "@type" and lists its
members in the schema's order (clients read the library's text by position).

usage: check_member_order.py SCHEMA.tl FILE
"""
import json
import re
import sys


def field_orders(path):
    orders = {}
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        m = re.match(r"^(\w+)\s*(.*?)=\s*([\w<>. ]+);$", line)
        if not m or line.startswith("//"):
            continue
        names = [f.split(":", 1)[0] for f in m.group(2).split() if ":" in f]
        orders.setdefault(m.group(1), names)
    return orders


def check(value, orders, where, errors):
    if isinstance(value, list):
        for i, item in enumerate(value):
            check(item, orders, f"{where}[{i}]", errors)
        return
    if not isinstance(value, dict):
        return
    keys = list(value.keys())
    if keys and keys[0] != "@type":
        errors.append(f"{where}: first member is {keys[0]}, not @type")
    order = orders.get(value.get("@type"))
    if order is not None:
        members = [k for k in keys if not k.startswith("@")]
        positions = [order.index(k) for k in members if k in order]
        if positions != sorted(positions):
            errors.append(f"{where} ({value['@type']}): members out of schema order: {members}")
    for k, v in value.items():
        check(v, orders, f"{where}.{k}", errors)


def main():
    orders = field_orders(sys.argv[1])
    errors = []
    total = 0
    for n, line in enumerate(open(sys.argv[2], encoding="utf-8"), 1):
        if "{" not in line:
            continue
        try:
            obj = json.loads(line[line.index("{"):], object_pairs_hook=lambda pairs: dict(pairs))
        except ValueError:
            continue
        total += 1
        check(obj, orders, f"line {n}", errors)
    for e in errors[:50]:
        print(e)
    print(f"checked {total} objects, {len(errors)} order errors")
    return 1 if errors or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
