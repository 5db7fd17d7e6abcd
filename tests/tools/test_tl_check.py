#!/usr/bin/env python3
"""The schema checker's must-pass and must-fail rows: every fault it exists to catch, and the
look-alike inputs it must let through. usage: test_tl_check.py CHECKER SCHEMA"""
import importlib.util
import io
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER, SCHEMA = sys.argv[1], sys.argv[2]


def load_checker():
    found = importlib.util.spec_from_file_location("tl_check", CHECKER)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


tl_check = load_checker()

# (name, options, line, expected exit status)
ROWS = [
    # what the library writes
    ("bare constructor", [], '{"@type":"ok"}', 0),
    ("scalar members", [], '{"@type":"error","code":400,"message":"Bad Request"}', 0),
    ("int53 as a decimal string", [], '{"@type":"chatTypePrivate","user_id":"777000"}', 0),
    ("nested vector of objects", [],
     '{"@type":"formattedText","text":"hi","entities":[{"@type":"textEntity","offset":0,"length":2,'
     '"type":{"@type":"textEntityTypeBold"}}]}', 0),
    ("null optional object", [], '{"@type":"textEntity","offset":0,"length":1,"type":null}', 0),
    ("@type implied by a one-constructor member", [],
     '{"@type":"inputMessageText","text":{"text":"x","entities":[]},"clear_draft":false}', 0),
    ("@extra and @client_id pass", [], '{"@type":"ok","@extra":"tag:1","@client_id":1}', 0),
    ("time stamp before the object", [], '12345 {"@type":"ok"}', 0),
    ("unknown type", [], '{"@type":"okay"}', 1),
    ("unknown member", [], '{"@type":"error","code":1,"text":"x"}', 1),
    ("int32 given text", [], '{"@type":"error","code":"abc","message":""}', 1),
    ("int32 given a boolean", [], '{"@type":"error","code":true,"message":""}', 1),
    ("int53 given a number-like string", [], '{"@type":"chatTypePrivate","user_id":"12a"}', 1),
    ("string given a number", [], '{"@type":"error","code":1,"message":5}', 1),
    ("Bool given a number", [], '{"@type":"inputMessageText","clear_draft":1}', 1),
    ("vector given an object", [], '{"@type":"formattedText","text":"","entities":{}}', 1),
    ("object of the wrong class", [],
     '{"@type":"textEntity","offset":0,"length":1,"type":{"@type":"chatListMain"}}', 1),
    ("polymorphic member without @type", [], '{"@type":"textEntity","offset":0,"length":1,"type":{}}', 1),
    ("fault deep in a vector", [],
     '{"@type":"formattedText","text":"","entities":[{"@type":"textEntity","offset":"x"}]}', 1),
    # what a client sends
    ("request", ["--requests"], '{"@type":"getChats","chat_list":{"@type":"chatListMain"},"limit":20}', 0),
    ("request read as an object", [], '{"@type":"getChats","chat_list":{"@type":"chatListMain"},"limit":20}', 1),
    ("object sent as a request", ["--requests"], '{"@type":"chatListMain"}', 1),
    ("request member of the wrong class", ["--requests"],
     '{"@type":"getChats","chat_list":{"@type":"ok"},"limit":20}', 1),
    # absent members are warnings only
    ("missing member is a warning", ["--missing"], '{"@type":"error","code":1}', 0),
]


def run(options, text):
    with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as f:
        f.write(text + "\n")
    try:
        return subprocess.run([sys.executable, CHECKER, SCHEMA, *options, f.name], capture_output=True, text=True)
    finally:
        os.unlink(f.name)


class Rows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.schema = tl_check.Schema(SCHEMA)

    def test_rows(self):
        for name, options, line, expected in ROWS:
            with self.subTest(name):
                checker = tl_check.Checker(self.schema, "--missing" in options)
                table = self.schema.functions if "--requests" in options else self.schema.constructors
                objects = list(tl_check.json_objects(io.StringIO(line)))
                self.assertEqual(len(objects), 1)
                errors = []
                checker.object(objects[0], "row", errors, table=table)
                failed = any(not e.endswith("(warning)") for e in errors)
                self.assertEqual(int(failed), expected, errors)

    def test_command_line_counts_and_exit_status(self):
        good = run([], '{"@type":"ok"}')
        self.assertEqual(good.returncode, 0, good.stdout)
        self.assertIn("checked 1 objects, 0 with errors", good.stdout)
        bad = run(["--requests"], '{"@type":"chatListMain"}\n{"@type":"chatListMain"}')
        self.assertEqual(bad.returncode, 1, bad.stdout)
        self.assertIn("2  chatListMain: unknown @type chatListMain", bad.stdout)
        self.assertIn("checked 2 objects, 2 with errors", bad.stdout)

    def test_missing_member_is_named(self):
        result = run(["--missing"], '{"@type":"error","code":1}')
        self.assertIn("error lacks field message (warning)", result.stdout)

    def test_lines_without_an_object_are_passed_over(self):
        result = run([], "no object here\n[1,2]\n{broken")
        self.assertEqual(result.returncode, 0)
        self.assertIn("checked 0 objects, 0 with errors", result.stdout)

    def test_usage_and_unreadable_schema(self):
        self.assertEqual(subprocess.run([sys.executable, CHECKER], capture_output=True).returncode, 2)
        missing = subprocess.run([sys.executable, CHECKER, SCHEMA + ".absent", "-"], input="", capture_output=True,
                                 text=True)
        self.assertEqual(missing.returncode, 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
