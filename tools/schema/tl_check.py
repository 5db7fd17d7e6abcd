#!/usr/bin/env python3
"""Checks JSON objects, one per line, against the ZUVov type schema (td_api.tl).

usage: tl_check.py SCHEMA.tl [--requests] [--missing] [FILE ...]     (no FILE or '-': standard input)

Each line is read from its first "{", so a request log with a time stamp before each object checks as
it is; lines without a JSON object are passed over. Objects are checked as the library's own objects
(constructors), or with --requests as the functions a client sends, their members still as objects.
Reported: an unknown "@type", a member the type does not have, a value of the wrong kind, an object
of the wrong class. With --missing, members a type has but the object leaves out are reported as
warnings, which do not fail the run.

Prints each distinct error once with its count, most frequent first, then
"checked N objects, M with errors". Exit status: 0 clean, 1 when any object has an error, 2 on a
usage error or a schema that cannot be read.
"""
import json
import re
import sys
from collections import Counter

# "name field:type field:type = Result;" — the built-in lines ("double ? = Double;", the vector
# template) carry "?" or "{" and are not types an object can have.
DECLARATION = re.compile(r"^(\w+)((?:\s+\w+:[\w<>.]+)*)\s*=\s*(\w+(?:<[\w<>.]+>)?)\s*;$")
INTEGER_TEXT = re.compile(r"-?[0-9]+")
SERVICE_MEMBERS = ("@type", "@extra", "@client_id")


class Schema:
    def __init__(self, path):
        self.constructors = {}  # name -> ([(member, type)], result class)
        self.functions = {}
        self.classes = {}  # result class -> {constructor names}
        table = self.constructors
        with open(path, encoding="utf-8") as text:
            for raw in text:
                line = raw.strip()
                if not line or line.startswith("//"):
                    continue
                if line == "---functions---":
                    table = self.functions
                    continue
                if line == "---types---":
                    table = self.constructors
                    continue
                m = DECLARATION.match(line)
                if not m:
                    continue
                members = [tuple(f.split(":", 1)) for f in m.group(2).split()]
                table[m.group(1)] = (members, m.group(3))
                if table is self.constructors:
                    self.classes.setdefault(m.group(3), set()).add(m.group(1))


class Checker:
    def __init__(self, schema, report_missing):
        self.schema = schema
        self.report_missing = report_missing

    def object(self, obj, where, errors, expected=None, table=None):
        table = self.schema.constructors if table is None else table
        name = obj.get("@type")
        if name is None:
            name = self.implied_type(expected)
            if name is None:
                errors.append(f"{where}: object without @type")
                return
        if not isinstance(name, str) or name not in table:
            errors.append(f"{where}: unknown @type {name}")
            return
        members, result = table[name]
        if expected and table is self.schema.constructors and expected not in (name, result):
            errors.append(f"{where}: {name} is not a {expected}")
        types = dict(members)
        for key, value in obj.items():
            if key in SERVICE_MEMBERS:
                continue
            if key not in types:
                errors.append(f"{where}: {name} has no field {key}")
                continue
            self.value(value, types[key], f"{where}.{key}", errors)
        if self.report_missing:
            for key, _ in members:
                if key not in obj:
                    errors.append(f"{where}: {name} lacks field {key} (warning)")

    def implied_type(self, expected):
        # An object may leave out "@type" where its declared type admits only one constructor.
        if expected in self.schema.constructors:
            return expected
        only = self.schema.classes.get(expected, ())
        return next(iter(only)) if len(only) == 1 else None

    def value(self, value, type_name, where, errors):
        if type_name.startswith("vector<") and type_name.endswith(">"):
            if not isinstance(value, list):
                errors.append(f"{where}: expected array for {type_name}")
                return
            for i, item in enumerate(value):
                self.value(item, type_name[len("vector<") : -1], f"{where}[{i}]", errors)
            return
        shown = json.dumps(value)[:40]
        if type_name in ("int32", "int53", "int64"):
            if not is_integer(value):
                errors.append(f"{where}: expected {type_name}, got {shown}")
        elif type_name == "double":
            if isinstance(value, bool) or not isinstance(value, (int, float)):
                errors.append(f"{where}: expected double, got {shown}")
        elif type_name in ("string", "bytes"):
            if not isinstance(value, str):
                errors.append(f"{where}: expected {type_name}, got {shown}")
        elif type_name == "Bool":
            if not isinstance(value, bool):
                errors.append(f"{where}: expected Bool, got {shown}")
        elif value is None:
            return  # an absent optional object
        elif not isinstance(value, dict):
            errors.append(f"{where}: expected object of {type_name}, got {shown}")
        else:
            self.object(value, where, errors, expected=type_name)


def is_integer(value):
    # The JSON interface takes 64-bit numbers as decimal strings; smaller ones either way.
    if isinstance(value, bool):
        return False
    return isinstance(value, int) or (isinstance(value, str) and INTEGER_TEXT.fullmatch(value) is not None)


def json_objects(stream):
    for line in stream:
        start = line.find("{")
        if start < 0:
            continue
        try:
            obj = json.loads(line[start:])
        except ValueError:
            continue
        if isinstance(obj, dict):
            yield obj


def main(argv):
    options = [a for a in argv if a.startswith("--")]
    paths = [a for a in argv if not a.startswith("--")]
    unknown = set(options) - {"--requests", "--missing"}
    if not paths or unknown:
        sys.stderr.write(__doc__)
        return 2
    try:
        schema = Schema(paths[0])
    except OSError as e:
        sys.stderr.write(f"cannot read the schema: {e}\n")
        return 2
    checker = Checker(schema, "--missing" in options)
    table = schema.functions if "--requests" in options else schema.constructors
    counts = Counter()
    total = failed = 0
    for path in paths[1:] or ["-"]:
        stream = sys.stdin if path == "-" else open(path, encoding="utf-8", errors="replace")
        with stream:
            for obj in json_objects(stream):
                errors = []
                checker.object(obj, str(obj.get("@type", "?")), errors, table=table)
                counts.update(errors)
                total += 1
                failed += any(not e.endswith("(warning)") for e in errors)
    for error, count in counts.most_common():
        print(f"{count:6d}  {error}")
    print(f"checked {total} objects, {failed} with errors")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
