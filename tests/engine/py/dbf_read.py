"""Prints every record of a table as another implementation reads it.

One line per field: recno|deleted|NAME|value, text in UTF-8 with carriage returns
and line feeds written as \\r and \\n, numbers with the field's decimals, dates as
YYYYMMDD (empty when blank), logicals as T or F.
"""
import sys

import dbf


def text(value):
    return str(value).replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def main(path):
    table = dbf.Table(path, codepage="cp1252")
    table.open(dbf.READ_ONLY)
    out = []
    for recno, record in enumerate(table, 1):
        deleted = "*" if dbf.is_deleted(record) else " "
        for name in table.field_names:
            info = table.field_info(name)
            kind = chr(info[0]) if isinstance(info[0], int) else str(info[0])
            value = record[name]
            if kind in "NF":
                shown = "" if value is None else format(value, ".%df" % info[2])
            elif kind == "D":
                shown = "" if not value else value.strftime("%Y%m%d")
            elif kind == "L":
                shown = "T" if value else "F"
            else:
                shown = text("" if value is None else value.rstrip(" ") if kind == "C" else value)
            out.append("%d|%s|%s|%s" % (recno, deleted, name.upper(), shown))
    table.close()
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1])
