"""Writes a FoxPro table (with its memo file) the way another implementation does.

Three records: one full with accented Windows-1252 text and a multi-line memo, one
left blank, and a third that is deleted.
"""
import datetime
import sys

import dbf


def main(path):
    table = dbf.Table(path, "NAME C(20); AMOUNT N(10,2); DAY D; FLAG L; NOTES M",
                      dbf_type="fp", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    table.append(("Ñandú Pérez Ç", 1234.5, datetime.date(2024, 2, 29), True,
                  "Primera línea\r\nSegunda: año €\r\n"))
    table.append()
    table.append(("Borrado", -7.25, datetime.date(1999, 12, 31), False, "x" * 300))
    dbf.delete(table[2])
    table.close()


if __name__ == "__main__":
    main(sys.argv[1])
