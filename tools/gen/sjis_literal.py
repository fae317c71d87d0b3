#!/usr/bin/env python3
"""Prints C++ string literals holding the Shift-JIS (CP932) bytes of UTF-8 texts.

Usage: sjis_literal.py NAME=TEXT ... ; the output is one constexpr line per text with the
text itself in a comment above it.
"""
import sys


def literal(text):
    cur, prev_hex = "", False
    for c in text.encode("cp932"):
        if c >= 0x80 or c in (0x5C, 0x22):
            cur += "\\x%02X" % c
            prev_hex = True
        elif c == 10:
            cur += "\\n"
            prev_hex = False
        else:
            ch = chr(c)
            if prev_hex and ch in "0123456789abcdefABCDEF":
                cur += '" "'  # a hex escape would swallow the digit
            cur += ch
            prev_hex = False
    return '"' + cur + '"'


for arg in sys.argv[1:]:
    name, text = arg.split("=", 1)
    text = text.replace("\\n", "\n")
    comment = text.replace("\n", "\\n")
    print("// " + comment)
    print("inline constexpr const char %s[] = %s;" % (name, literal(text)))
