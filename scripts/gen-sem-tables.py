#!/usr/bin/env python3
"""Writes the J-type SEM's shipped tables into data/Data/:

  SEMCLTable.csv      the reference condenser values of all 304 cells,
                      within what the column accepts (CL1 0..15 kV and at
                      most the acceleration + 1 kV, CL2 within 0.4 of the
                      acceleration, ACL 0..6 kV);
  SEMFactorTable.csv  factor rows registered at the whole kilovolts
                      (Ue 15 kV, Ub 25 kV, factors near 1);
  SEMOpticsTable.csv  every cell seeded from the CL table, the cells of the
                      whole kilovolts registered;

and binds the six SEM conditions to registered cells in the section
"BEAM_CONDSETTING" of KYRInitData.INI (other sections stay as they are).

Run from the repository root: python3 scripts/gen-sem-tables.py
"""

import os
import re
import sys

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Data")

VOLTAGES = [500 + 100 * i for i in range(26)] + [4000 + 1000 * i for i in range(12)]
COLUMNS = 8
# Probe currents (pA) and beam sizes (nm) of the eight columns.
PROBE_PA = [1, 3, 10, 30, 100, 300, 1000, 3000]
BEAM_NM = [1.5, 2, 3, 4, 6, 9, 14, 22]
# Condition (row voltage, column index) of "SEM 1" .. "SEM 5" and "Extra".
CONDITIONS = [(1000, 0), (2000, 2), (5000, 3), (10000, 4), (15000, 7), (3000, 1)]
# Registered: 30 December 2026 noon as days since 30 December 1899.
REGISTERED_AT = 46386.5

OPTICS_HEADER = ["Caption", "Hint", "Date_Time", "Available", "AccCode", "AccV", "IPCode",
                 "CL1", "CL2", "ACL", "IP", "Ext", "AL1_SHIFT_X", "AL1_SHIFT_Y", "AL1_TILT_X",
                 "AL1_TILT_Y", "VINT", "AL4_SHIFT_X", "AL4_SHIFT_Y", "AL4_TILT_X", "AL4_TILT_Y",
                 "Stigma_X", "Stigma_Y", "AFC", "OL", "Rotation_Offset", "Beam_Size", "BeamShift_X",
                 "BeamShift_Y", "Contrast", "Brightness", "HR_OL", "HR_Stigma_X", "HR_Stigma_Y",
                 "HR_Rotation_Offset"]
FACTOR_NAMES = ["Ue_MAX", "Ub_MAX", "MagX_K", "MagY_K", "RatioX_K", "RatioY_K", "Vax", "Vay", "Vbx",
                "Vby", "Cax", "Cay", "Cbx", "Cby", "FSXX_K", "FSXY_K", "FSYX_K", "FSYY_K", "A1_SX_UK",
                "A1_SY_UK", "A1_TX_UK", "A1_TY_UK", "A1_SX_LK", "A1_SY_LK", "A1_TX_LK", "A1_TY_LK",
                "A4_SX_UK", "A4_SY_UK", "A4_TX_UK", "A4_TY_UK", "A4_SX_LK", "A4_SY_LK", "A4_TX_LK",
                "A4_TY_LK", "AFCDefX_K", "AFCDefY_K", "HR_MagX_K", "HR_MagY_K"]
# Cross-coupling and AFC deflection factors are 0 on a well-built column.
ZERO_FACTORS = {"FSXY_K", "FSYX_K", "AFCDefX_K", "AFCDefY_K"}


def real(v):
    """The shortest decimal form, as the program writes its reals."""
    v = round(v, 6)
    if v == 0:
        return "0"
    text = repr(v)
    return text[:-2] if text.endswith(".0") else text


def write_lines(name, lines):
    with open(os.path.join(DATA, name), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def cl_cell(volts, column):
    kv = volts / 1000.0
    cl1 = min(kv * (0.3 + 0.08 * column), kv + 1.0, 15.0)
    cl2 = 0.2 * kv * (1.0 - 0.05 * column)
    acl = min(1.0 + 0.3 * kv, 5.5)
    return round(cl1, 4), round(cl2, 4), round(acl, 4)


def whole_kv(volts):
    return volts % 1000 == 0


def main():
    cl_lines = [",".join(["AccCode", "AccV", "IPCode", "CL1", "CL2", "ACL"])]
    optics_lines = [",".join(OPTICS_HEADER)]
    for row, volts in enumerate(VOLTAGES):
        for column in range(COLUMNS):
            cl1, cl2, acl = cl_cell(volts, column)
            cl_lines.append(",".join([str(row), str(volts), str(column), real(cl1), real(cl2), real(acl)]))
            registered = whole_kv(volts)
            vint = 8.0 if volts <= 6950 else 0.0
            hint = "Acc_%d_V_:_IP_#_%d" % (volts, column + 1)
            ol = 70.0 + volts / 1000.0 if registered else 70.0
            values = {
                "Caption": "", "Hint": hint,
                "Date_Time": real(REGISTERED_AT if registered else 0.0),
                "Available": "1" if registered else "0",
                "AccCode": str(row), "AccV": str(volts), "IPCode": str(column),
                "CL1": cl1, "CL2": cl2, "ACL": acl, "VINT": vint, "OL": ol,
                "IP": PROBE_PA[column] if registered else 0.0,
                "Beam_Size": BEAM_NM[column] if registered else 0.0,
                "HR_OL": ol if registered else 0.0,
            }
            fields = []
            for name in OPTICS_HEADER:
                v = values.get(name, 0.0)
                fields.append(v if isinstance(v, str) else real(v))
            optics_lines.append(",".join(fields))
    factor_lines = [",".join(["AccCode", "AccV", "Available"] + FACTOR_NAMES)]
    for row, volts in enumerate(VOLTAGES):
        registered = whole_kv(volts)
        fields = [str(row), str(volts), "1" if registered else "0"]
        for i, name in enumerate(FACTOR_NAMES):
            if not registered:
                v = 0.0
            elif name == "Ue_MAX":
                v = 15.0
            elif name == "Ub_MAX":
                v = 25.0
            elif name in ZERO_FACTORS:
                v = 0.0
            else:
                # Near 1, a little different per voltage and factor.
                v = 1.0 + ((row * 7 + i * 3) % 11 - 5) * 0.002
            fields.append(real(v))
        factor_lines.append(",".join(fields))
    write_lines("SEMCLTable.csv", cl_lines)
    write_lines("SEMOpticsTable.csv", optics_lines)
    write_lines("SEMFactorTable.csv", factor_lines)
    bind_conditions()


def bind_conditions():
    path = os.path.join(DATA, "KYRInitData.INI")
    with open(path, newline="") as f:
        text = f.read().replace("\r\n", "\n")
    keys = []
    for n, (volts, column) in enumerate(CONDITIONS, start=1):
        keys.append("SEM%d_ACC_CODE=%d" % (n, VOLTAGES.index(volts)))
        keys.append("SEM%d_IP_CODE=%d" % (n, column))
    section = "[BEAM_CONDSETTING]\n" + "\n".join(keys) + "\n"
    pattern = re.compile(r"^\[BEAM_CONDSETTING\]\n(?:(?!\[).*\n?)*", re.MULTILINE | re.IGNORECASE)
    if pattern.search(text):
        text = pattern.sub(lambda _: section, text)
    else:
        text = text.rstrip("\n") + "\n" + section
    with open(path, "w", newline="") as f:
        f.write(text.replace("\n", "\r\n"))


if __name__ == "__main__":
    sys.exit(main())
