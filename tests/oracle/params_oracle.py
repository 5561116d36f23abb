#!/usr/bin/env python3
"""Cross-checks tavelo-cli's `params make` / `params show` against the
independent parameter-stream model in params_model.py, on fresh sets and on
streams of older versions written here.  Usage: params_oracle.py PATH/TO/tavelo-cli"""
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import params_model as P  # noqa: E402

CLI = sys.argv[1]
ENV = dict(os.environ, LC_ALL='C', LANG='C')
TMP = tempfile.mkdtemp(prefix='params_oracle_')
fails = []
checks = 0

# show's row names where they differ from the model's
ROW = {'Metadata': 'MetaData', 'ColorMap': 'ColorMapCount', 'InputICC': 'InputICCProfile',
       'OutputICC': 'OutputICCProfile', 'DefaultICC': 'DefaultICCProfile',
       'WIC_CodecInfo_Name': 'WIC_CodecInfo.Name', 'WIC_CodecInfo_Author': 'WIC_CodecInfo.Author',
       'WIC_CodecInfo_Version': 'WIC_CodecInfo.Version'}


def run(*args):
    p = subprocess.run([CLI] + list(args), capture_output=True, env=ENV)
    return p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace').strip()


def check(what, got, want):
    global checks
    checks += 1
    if got != want:
        fails.append('%s\n    cli:    %r\n    oracle: %r' % (what, got, want))


def show_text(name, code, v):
    if v is None:
        return None
    if code in 'AWH':
        return v
    if code in 'ieFX':
        return str(v)
    if code == 'b':
        return '1' if v else '0'
    if code in 'dY':
        return P.fmt_double(v)
    if code == 'c':
        return '%d, %d, %d' % v
    if code == 'L':
        return ' | '.join(v)
    if code == 'B':
        return str(len(v))
    if code == 'D' and isinstance(v, tuple):
        v = v[1]
    if code == 'P' and isinstance(v, int):
        return str(v)  # a count of zero or less: no entries follow
    if code in 'PMID':
        return str(len(v))  # lists: their number of items
    if code == 'S':
        return ' | '.join('%dx%d' % wh for wh in v)
    if code in 'TU':
        return ' | '.join(P.fmt_double(x) if code == 'U' else str(x) for x in v)
    raise ValueError(code)


def expected_rows(p):
    rows = []
    for name, code, _, _ in P.FIELDS:
        if code == 'R':
            continue
        rows.append((ROW.get(name, name), show_text(name, code, p[name])))
    return rows


def show(path):
    rc, out, err = run('params', 'show', path)
    rows = [tuple(l.split('\t', 1)) for l in out.split('\n') if l]
    return rc, rows, err


def compare_rows(what, rows, want, skip=('MetaData',)):
    got = dict((r[0], r[1] if len(r) > 1 else None) for r in rows)
    check(what + ': row names in order', [r[0] for r in rows], [w[0] for w in want])
    for k, v in want:
        if k in skip or k not in got:
            continue
        if k == 'TGA_Date' and v is None:
            # fresh set: "the current date"; within a day of now
            now = time.time() / 86400.0 + 25569.0
            check(what + ': TGA_Date near now', abs(float(got[k]) - now) < 1.0, True)
            continue
        check('%s: %s' % (what, k), got[k], v)


def metadata_span(data):
    """(start, end) of the metadata block in a version-115 stream."""
    pos = 4 + 15 + 4
    n = struct.unpack_from('<i', data, pos)[0]
    pos += 4 + 2 * n
    m = struct.unpack_from('<i', data, pos)[0]
    return pos, pos + 4 + m


def splice_metadata(mine, theirs):
    a, b = metadata_span(mine)
    c, d = metadata_span(theirs)
    return mine[:a] + theirs[c:d] + mine[b:]


def first_diff(a, b):
    return next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))


# ------------------------------------------------------------ fresh set, made by the tool
path = os.path.join(TMP, 'fresh.dt')
rc, _, err = run('params', 'make', '-o', path)
check('params make (fresh) exit', (rc, err), (0, ''))
data = open(path, 'rb').read()
check('fresh stream starts', data[:31].hex(), (b'\x0f\x00\x00\x00IEIOPARAMSMAGIC\x73\x00\x00\x00\x02\x00\x00\x00'
                                               + '{}'.encode('utf-16-le')).hex())
rc, rows, err = show(path)
fresh = P.fresh()
fresh['TGA_Date'] = None
compare_rows('fresh', rows, expected_rows(fresh))
# byte for byte, taking the tool's date and metadata block (a TIFF writer's choice)
mine = P.fresh()
mine['TGA_Date'] = float(dict(rows)['TGA_Date'])
want = splice_metadata(P.write(mine), data)
at = first_diff(data, want)
check('fresh stream bytes (len %d vs %d), first difference at %d' % (len(data), len(want), at),
      data[at:at + 16].hex(), want[at:at + 16].hex())

# ------------------------------------------------------------ make with --set
SETS = [('JPEG_Quality', '95', 95), ('PNG_Filter', '5', 5), ('RAW_Gamma', '1.8', 1.8),
        ('GIF_Version', 'GIF87a', 'GIF87a'), ('TIFF_ByteOrder', '0', 0), ('PS_Title', 'Hello world', 'Hello world'),
        ('JPEG_Progressive', '1', True), ('GIF_TranspColor', '1, 2, 3', (1, 2, 3)),
        ('PDF_Title', 'A title', 'A title'), ('IEN_Description', 'desc', 'desc'), ('TIFF_SubIndex', '-7', -7),
        ('J2000_Rate', '0.5', 0.5), ('RAW_UseCameraWB', '1', True), ('TGA_Date', '45000.5', 45000.5)]
args = []
mine = P.fresh()
for k, text, v in SETS:
    args += ['--set', '%s=%s' % (k, text)]
    mine[k] = v
path = os.path.join(TMP, 'set.dt')
rc, _, err = run('params', 'make', *args, '-o', path)
check('params make --set exit', (rc, err), (0, ''))
if rc == 0:
    data = open(path, 'rb').read()
    rc, rows, err = show(path)
    compare_rows('make --set', rows, expected_rows(mine))
    want = splice_metadata(P.write(mine), data)
    at = first_diff(data, want)
    check('make --set bytes, first difference at %d' % at, data[at:at + 16].hex(), want[at:at + 16].hex())
for bad in (['--set', 'NoSuchField=1'], ['--set', 'JPEG_Quality']):
    rc, _, _ = run('params', 'make', *bad, '-o', os.path.join(TMP, 'bad.dt'))
    check('params make %r refused' % bad, rc != 0, True)


# ------------------------------------------------------------ streams of older versions written here
def rich():
    """Every field away from its fresh value."""
    p = P.fresh()
    n = 0
    for name, code, _, d in P.FIELDS:
        n += 1
        if code in 'iFX':
            p[name] = 1000 + n if code != 'F' else 7
        elif code == 'b':
            p[name] = not d
        elif code == 'e':
            p[name] = 1 if d != 1 else 0
        elif code in 'dY':
            p[name] = n + 0.125 if code == 'd' else float(n)
        elif code == 'c':
            p[name] = (n % 256, (2 * n) % 256, (255 - n) % 256)
        elif code == 'A' or code == 'H':
            p[name] = 'a%d' % n
        elif code == 'W':
            p[name] = 'w%d \u00e9\u20ac' % n
        elif code == 'L':
            p[name] = ['x%d' % n, 'y', '']
        elif code == 'B':
            p[name] = bytes(range(n % 7 + 1))
    p['Dictionary'] = '{}'
    p['Metadata'] = b''
    p['ColorMap'] = [(1, 2, 3), (4, 5, 6)]
    p['JPEG_MarkerList'] = [(0xE1, b'abc'), (0xFE, b'a comment')]
    p['IPTC_Info'] = [(2, 120, b'caption'), (2, 25, b'kw')]
    p['DICOM_Tags'] = [(0x0010, 0x0010, 15, b'Doe^John'), (0x0008, 0x0060, 3, b'OT')]
    p['ICO_Sizes'] = [(16 + i, 32 + i) for i in range(32)]
    p['ICO_BitCount'] = [i % 33 for i in range(32)]
    p['RAW_UserWhiteBalance'] = [1.5, 1.0, 0.25, 2.0]
    p['InputICC'] = b'ICC-IN' * 10
    p['TGA_Date'] = 45292.75
    p['ICO_Format'] = 1
    return p


R = rich()
for v in (115, 116, 114, 101, 100, 91, 90, 80, 50, 45, 44, 40, 20, 3, 1, 0):
    path = os.path.join(TMP, 'v%d.dt' % v)
    open(path, 'wb').write(P.write(R, v))
    rc, rows, err = show(path)
    check('show v%d exit' % v, (rc, err), (0, ''))
    compare_rows('v%d' % v, rows, expected_rows(P.after_read(R, v)))

# ------------------------------------------------------------ make with every settable field changed
mine = rich()
args = []
for name, code, _, d in P.FIELDS:
    if code in 'AWHiebdcFXYL' and name not in ('Dictionary',):
        if code == 'L':
            mine[name] = ['x', 'y z']
        args += ['--set', '%s=%s' % (ROW.get(name, name), show_text(name, code, mine[name]))]
for name, code, _, d in P.FIELDS:  # the rest stay fresh
    if code not in 'AWHiebdcFXYL' or name == 'Dictionary':
        mine[name] = P.fresh()[name] if name != 'TGA_Date' else mine[name]
path = os.path.join(TMP, 'all.dt')
rc, _, err = run('params', 'make', *args, '-o', path)
check('params make with %d fields set: exit' % (len(args) // 2), (rc, err), (0, ''))
if rc == 0:
    data = open(path, 'rb').read()
    rc, rows, err = show(path)
    compare_rows('make, all set', rows, expected_rows(mine))
    want = splice_metadata(P.write(mine), data)
    at = first_diff(data, want)
    check('make, all set: bytes (len %d vs %d), first difference at %d' % (len(data), len(want), at),
          data[at:at + 16].hex(), want[at:at + 16].hex())

# ------------------------------------------------------------ sub-block variants
TAG = (0x0010, 0x0010, 15, b'Doe^John')
VARIANTS = [
    ('DICOM block version 0', {'DICOM_Tags': (0, [])}),
    ('DICOM block version 1', {'DICOM_Tags': (1, [TAG, (0x0008, 0x0060, 3, b'OT')])}),
    ('DICOM block version 2 with children', {'DICOM_Tags': (2, [TAG + ([[TAG, TAG], []],), TAG])}),
    ('DICOM block version 3 with nested children', {'DICOM_Tags': (3, [TAG + ([[TAG + ([[TAG]],)]],)])}),
    ('DICOM tag without data', {'DICOM_Tags': (3, [(0x0028, 0x0010, 26, b'')])}),
    ('palette count -3', {'ColorMap': -3}),
    ('wide strings beyond the BMP', {'IEN_Description': 'clef \U0001D11E', 'PDF_Title': '\u00e9t\u00e9'}),
    ('empty marker and IPTC data', {'JPEG_MarkerList': [(0xE2, b'')], 'IPTC_Info': [(1, 90, b'')]}),
]
for name, changes in VARIANTS:
    p = rich()
    p.update(changes)
    if changes.get('ColorMap') == -3:
        blob = P.write(dict(p, ColorMap=[]))
        at = blob.index(struct.pack('<i', p['DpiY'])) + 4  # ColorMapCount follows DpiY
        blob = blob[:at] + struct.pack('<i', -3) + blob[at + 4:]
    else:
        blob = P.write(p)
    path = os.path.join(TMP, 'variant.dt')
    open(path, 'wb').write(blob)
    rc, rows, err = show(path)
    check('show [%s] exit' % name, (rc, err), (0, ''))
    # what a negative count itself becomes is the reader's choice; what follows must line up
    compare_rows(name, rows, expected_rows(p), skip=('MetaData', 'ColorMapCount') if 'palette' in name else ('MetaData',))

# ------------------------------------------------------------ refused and damaged streams
MAGIC_MSG = ('Invalid TIOParams stream. Do not use TIOParams.LoadFromStream or LoadFromFile to load '
             'parameters from image files')
good = P.write(R, 115)
DAMAGED = [
    ('magic "IEIOPARAMSMAGIX"', P.write(R, 115, magic=b'IEIOPARAMSMAGIX'), MAGIC_MSG),
    ('magic "ieioparamsmagic"', P.write(R, 115, magic=b'ieioparamsmagic'), MAGIC_MSG),
    ('a JPEG file', b'\xff\xd8\xff\xe0' + b'\x00' * 40, MAGIC_MSG),
    ('empty file', b'', MAGIC_MSG),
]
for name, blob, msg in DAMAGED:
    path = os.path.join(TMP, 'bad.dt')
    open(path, 'wb').write(blob)
    rc, rows, err = show(path)
    check('show [%s]' % name, (rc, err), (1, msg))
# truncations and absurd lengths: the reader must stop with an error, not crash or print rows
for cut in (30, 100, len(good) // 2, len(good) - 1):
    path = os.path.join(TMP, 'cut.dt')
    open(path, 'wb').write(good[:cut])
    rc, rows, err = show(path)
    check('show truncated at %d: exit 1 with a message' % cut, (rc, bool(err), rows), (1, True, []))
for off in (23, 31 + 4 + 0):  # dictionary length, FileName length
    blob = bytearray(good)
    struct.pack_into('<i', blob, off, 0x7FFFFFF0 if off == 23 else -5)
    path = os.path.join(TMP, 'len.dt')
    open(path, 'wb').write(bytes(blob))
    rc, rows, err = show(path)
    check('show with a bad length at %d: exit 1' % off, (rc, bool(err), rows), (1, True, []))

# a metadata block that is no TIFF: refusing or ignoring it are both fine, crashing is not
p = rich()
p['Metadata'] = b'garbage!!!'
path = os.path.join(TMP, 'meta.dt')
open(path, 'wb').write(P.write(p))
rc, rows, err = show(path)
check('show with a garbage metadata block: exit 0 or 1', rc in (0, 1), True)

print('params oracle: %d checks, %d mismatches' % (checks, len(fails)))
for f in fails:
    print('MISMATCH ' + f)
sys.exit(1 if fails else 0)
