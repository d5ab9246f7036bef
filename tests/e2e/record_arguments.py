#!/usr/bin/python3
"""Stands in for a program that the client starts (a desktop's handler of addresses, a browser):
appends the arguments it was given, as one JSON line, to the file named by its first argument.

    record_arguments.py RECORD_FILE ARGUMENT...
"""
import json
import sys

with open(sys.argv[1], "a", encoding="utf-8") as record:
    record.write(json.dumps(sys.argv[2:]) + "\n")
