#!/usr/bin/env python3
"""Grows a working root as a machine in use for years grows it.

    scripts/grow-data.py ROOT FACTOR

ROOT is a working root that kyr has started on once (its tables exist); the
logs, tables and stores the start reads, and those the first windows read,
are filled to FACTOR times the size of a machine in its first months of use
(factor 1):

| file | factor 1 |
|---|---|
| Data/TFELog.txt, the gun log (three days, the last row a minute ago) | 10,000 rows |
| Data/VacuumLog<yyyymm>.txt, this month's vacuum log | 4,500 lines |
| Data/OperationLog.txt | 10,000 lines |
| Data/AutoProcLog.txt | 1,000 rows |
| KYR/Data/KyrHardwareError.Log | 1,000 lines |
| Data/DBase/KyrUser.db, users with hashed passwords | 10 users |
| Data/DBase/LoginLog.db | 1,000 logins |
| Data/DBase/DefectData.db and WaferData.db, the wafer last read | 10,000 defects |
| Data/DBase/AutoProcData.db, automatic-processing points | 100 points |
| Data/DBase/ImageFolder.db, the image store's index | 400 pictures |
| Data/PosiMemo/posmem.tab, the common position memory | 100 positions |

Only for measuring: nothing here is shipped. The rows are plausible, not
real; the program reads them as it reads its own.
"""
import datetime
import os
import sqlite3
import struct
import sys

# One password for every generated user ("kyrbench"), hashed as the program
# hashes (libsodium's crypto_pwhash_str at its interactive limits).
PASSWORD_HASH = ("$argon2id$v=19$m=65536,t=2,p=1$qFUM4J+JSoDl3Bhw9ctU5A"
                 "$/hamHTCVj+TIuKJ/cXuD8tKOwfMghtx6cCfc5QiraTA")


def write_lines(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        chunk = []
        for line in lines:
            chunk.append(line)
            if len(chunk) >= 100000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


def gun_log(root, rows, now):
    last = now - datetime.timedelta(minutes=1)
    step = 3 * 24 * 3600 / rows

    def lines():
        for i in range(rows):
            t = last - datetime.timedelta(seconds=int((rows - 1 - i) * step))
            yield (t.strftime("%Y/%m/%d %H:%M:%S").encode()
                   + b",5.000,2.250,3.500,450.000,2.900,%.3f,0.000,0.000,0.000,0.000,1.500\r\n" % (40 + i % 7))
    write_lines(os.path.join(root, "Data", "TFELog.txt"), lines())


def vacuum_log(root, lines_count, now):
    name = "VacuumLog%04d%02d.txt" % (now.year, now.month)
    start = now.replace(day=1, hour=0, minute=0, second=0, microsecond=0)

    def lines():
        for i in range(lines_count):
            t = start + datetime.timedelta(seconds=i * 20)
            yield (b'"' + t.strftime("%Y/%m/%d-%H:%M:%S").encode()
                   + b'","Timer","Vacuum Pressure","Main: 1.200E-004   IO: 0.000E+000",1\r\n')
    write_lines(os.path.join(root, "Data", name), lines())


def operation_log(root, count, now):
    def lines():
        for i in range(count):
            t = now - datetime.timedelta(minutes=count - i)
            yield t.strftime("%Y-%m-%d %H:%M:%S").encode() + b" Login : user%05d logged in\r\n" % (i % 1000)
    write_lines(os.path.join(root, "Data", "OperationLog.txt"), lines())


def auto_proc_log(root, count, now):
    def lines():
        for i in range(count):
            t = now - datetime.timedelta(minutes=count - i)
            yield (b'"' + t.strftime("%Y/%m/%d %H:%M:%S").encode()
                   + b'","Action ","Recipe%03d","Point%03d","Processing end",%d,1,0\r\n' % (i % 100, i % 50, i % 50))
    write_lines(os.path.join(root, "Data", "AutoProcLog.txt"), lines())


def hardware_error_log(root, count, now):
    def lines():
        for i in range(count):
            t = now - datetime.timedelta(minutes=count - i)
            yield t.strftime("%Y/%m/%d %H:%M:%S").encode() + b" Error 0x%04X : stage axis settle\r\n" % (i % 4096)
    write_lines(os.path.join(root, "KYR", "Data", "KyrHardwareError.Log"), lines())


def columns(db, table):
    return [r[1] for r in db.execute('PRAGMA table_info("%s")' % table)]


def fill(db_path, table, count, row_of):
    if not os.path.exists(db_path):
        sys.exit("grow-data: %s is missing: start kyr on the root once first" % db_path)
    db = sqlite3.connect(db_path)
    db.execute("PRAGMA synchronous=OFF")
    names = columns(db, table)
    db.execute('DELETE FROM "%s"' % table)
    sql = 'INSERT INTO "%s" (%s) VALUES (%s)' % (
        table, ",".join('"%s"' % n for n in names), ",".join("?" * len(names)))
    db.executemany(sql, ([row_of(i).get(n) for n in names] for i in range(count)))
    db.commit()
    db.close()


def tables(root, factor, now):
    base = os.path.join(root, "Data", "DBase")
    fill(os.path.join(base, "KyrUser.db"), "KyrUser", 10 * factor, lambda i: {
        "UserID": i + 1, "UserName": "user%05d" % i, "Password": PASSWORD_HASH, "UserLevel": 1 + i % 3,
        "UserImageTableID": 0, "UserImageTable": "", "UserFolderPath": "", "ProgDataPath": "",
        "PosiDataPath": "", "ImageDataPath": ""})
    fill(os.path.join(base, "LoginLog.db"), "LoginLog", 1000 * factor, lambda i: {
        "UserName": "user%05d" % (i % (10 * factor)),
        "LoginTime": (now - datetime.timedelta(hours=1000 * factor - i)).strftime("%Y/%m/%d %H:%M:%S"),
        "LogoutTime": (now - datetime.timedelta(hours=1000 * factor - i - 0.5)).strftime("%Y/%m/%d %H:%M:%S"),
        "PassTime": "00:30:00"})
    fill(os.path.join(base, "WaferData.db"), "WaferData", 1, lambda i: {
        "OrientType": 1, "OrientDirec": 0, "WaferSize": 300.0, "DiePitchX": 10.0, "DiePitchY": 10.0,
        "OrgOffsetX": -150.0, "OrgOffsetY": -150.0, "SubDiePitchX": 0.0, "SubDiePitchY": 0.0,
        "DateTime": now.strftime("%m-%d-%y %H:%M:%S"), "LotID": "LOT1", "WaferID": "W01", "SlotID": 1,
        "EquipID": 0, "FileName": "grown.krf", "WaferType": 0})
    fill(os.path.join(base, "DefectData.db"), "DefectData", 10000 * factor, lambda i: {
        "ID": i + 1, "PosiX": (i * 7919 % 280000) / 1000.0 - 140.0, "PosiY": (i * 104729 % 280000) / 1000.0 - 140.0,
        "PosiZ": 0.0, "SizeX": 1.0 + i % 9, "SizeY": 1.0 + i % 5, "Class": "%5d" % (i % 12)})
    fill(os.path.join(base, "AutoProcData.db"), "AutoProcData", 100 * factor, lambda i: {
        "ProcID": i + 1, "RecipeID": 1 + i // 100, "Name": "P%05d" % i, "StgX": i * 0.1, "StgY": i * 0.05,
        "StgZ": 0.0, "StgT": 0.0, "StgR": 0.0, "Status": 0})
    images = os.path.join(base, "ImageFolder.db")
    if os.path.exists(images):
        db = sqlite3.connect(images)
        table = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table'")][0]
        db.close()
        fill(images, table, 400 * factor, lambda i: {
            n: v for n, v in (("FolderID", i + 1), ("FolderName", "Images%05d" % i),
                              ("FolderPath", "Images/%05d" % i), ("ImageTable", "Img%05d.db" % i))})


def position_memory(root, count):
    folder = os.path.join(root, "Data", "PosiMemo")
    os.makedirs(folder, exist_ok=True)
    out = [struct.pack("<i", count)]
    for i in range(count):
        name = ("p%06d.bmp" % i).encode().ljust(257, b"\0")
        comment = ("2026/12/%02d position %d" % (1 + i % 28, i)).encode().ljust(257, b"\0")
        out.append(name + comment + b"\0\0" + struct.pack("<5i", i * 10, -i * 10, 100, 0, 0))
    with open(os.path.join(folder, "posmem.tab"), "wb") as f:
        f.write(b"".join(out))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, factor = sys.argv[1], int(sys.argv[2])
    if factor < 1:
        sys.exit("grow-data: FACTOR is a whole number of 1 or more, not %s" % sys.argv[2])
    now = datetime.datetime.now().replace(microsecond=0)
    gun_log(root, 10000 * factor, now)
    vacuum_log(root, 4500 * factor, now)
    operation_log(root, 10000 * factor, now)
    auto_proc_log(root, 1000 * factor, now)
    hardware_error_log(root, 1000 * factor, now)
    tables(root, factor, now)
    position_memory(root, 100 * factor)


if __name__ == "__main__":
    main()
