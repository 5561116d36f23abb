#!/usr/bin/env python3
"""Cross-checks tavelo-cli's effect commands (defaults, text form, properties,
hash, descriptions, chain streams) against the independent model in
effects_model.py.  Usage: effects_oracle.py PATH/TO/tavelo-cli"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import effects_model as M  # noqa: E402

CLI = sys.argv[1]
ENV = dict(os.environ, LC_ALL='C', LANG='C')
fails = []
checks = 0


def run(*args):
    p = subprocess.run([CLI] + list(args), capture_output=True, env=ENV)
    return p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace').strip()


def check(what, got, want):
    global checks
    checks += 1
    if got != want:
        fails.append('%s\n    cli:    %r\n    oracle: %r' % (what, got, want))


def oracle_line(text):
    """(rc, line, error) that `effect describe TEXT` should give."""
    e = M.new_effect()
    try:
        M.set_as_string(e, text)
        return 0, '%s\t%d\t%s' % (M.as_string(e), M.as_hash(e), M.description(e)), ''
    except M.ConvError:
        return 1, None, None
    except M.Unexpected as x:
        return 1, None, str(x)


# -------------------------------------------------------------- defaults
for op in list(range(0, 24)) + [300]:
    e = M.new_effect()
    e['Operation'] = op & 0xFF
    rc, out, err = run('effect', 'default', str(op))
    check('effect default %d' % op, (rc, out.rstrip('\n')), (0, M.as_string(e)))

# -------------------------------------------------------------- text form, hash, description
TEXTS = [
    '', 'abc/1', '1/yes', '1/f/1/2/3/4/5/6', '1/1/10/-20/30/40/-50/2.5', '1/1/0/0/0/0/0/0,8', '1/1/x/1/2/3/4/abc',
    '1/1/$1F/$ff/2147483647/-2147483648/2147483648/1.5', '1/1/1/2/3/4/5/1234.5678',
    '2/1/-10/20/$1F', '2/T', '3/1/10/20/30/1/40/200', '4/0/1/2/3/2',
    '5/1/whatever', '5/0',
    '6/1/1, 2, 3/250,251,252/ 4 , 5 , 6 /300, -1, x/T/f/1/0/true', '6/1/0,0,0/255,255,255/0,0,0/255,255,255/0/1/0/0/0',
    '7/1/1/2/3/4/10, 20, 30/5/0', '8/1/clRed/$00102030/64', '8/1/CLBLUE/255/2', '8/1/clMoneyGreen/clcream/1',
    '9/1/2/5', '10/1/90/1/0/clBlack/2/1/0', '10/1/-12.5/0/1/$00ABCDEF/300/0/1', '10/1/0,25/0/0/clWhite/3/0/0',
    '11/1/1/2/3/4/5/6', '12/1/10/20/30/1', '12/0/-1/-2/-3/x',
    '13/1/5/6/0', '13/1/5/6/1',
    '14/1/12,5/50/0/5/1', '14/1/200/100/1/18/0', '14/1/150/50/0/18/1', '14/1/2.5/3.5/1/18/1',
    '14/1/3.5/3.5/0/18/1', '14/1/x/y/z/w/v',
    '15/1/4/5/5/clGray', '15/1/4/5/1/$00000001',
    '16/1/0/1/2/3/0.5/4', '16/1/1', '16/1/2', '16/1/3', '16/1/4', '16/1/5', '16/1/-1', '16/1/3/21/26/6/0,5/81',
    '17/1/10/20/30/40/clWhite', '17/1/-5/0/0/0/$00FFFFFE/2.5',
    '18/1/2/0,0;255,255', '18/1', '18/1/300/abc',
    '19/0/10/128/240/0/255/0', '19/1/300/x/-1/0/255/2', '19/1',
    '20/1/5/7', '20/1/a/b', '21/1/1/2/3/9, 8, 7/30', '22/1/4/1/2/3/clAqua', '22/0/-1/0/0/0/0',
    '0/1/junk', '0/0', '300/1', '556/0',
    # floats: at most 15 significant digits, shortest form
    '1/1/0/0/0/0/0/0.30000000000000004', '1/1/0/0/0/0/0/1234567.891234567', '1/1/0/0/0/0/0/-0,125',
    '10/1/359.99999999999994/0/1/clWhite/3/0/0', '16/1/1/20/25/5/0.35000000000000003/80',
    # resize rounding is half to even
    '14/1/0.5/100/0/18/0', '14/1/-2.5/1.5/0/18/0', '14/1/4.5/4.5/0/18/1', '14/1/99.5/10/1/18/1',
    '19/1/1/2/3/4/5/6/7/8', '2/1/1/2', '2/0//', '4/1/$/-$/--1', '19\x01/1', '19/1/\t5/x', '19/\x010',
]
good = [t for t in TEXTS if oracle_line(t)[0] == 0]
rc, out, err = run('effect', 'describe', *good)
lines = out.split('\n')
check('effect describe exit', rc, 0)
for i, t in enumerate(good):
    check('effect describe %r' % t, lines[i] if i < len(lines) else None, oracle_line(t)[1])
for t in TEXTS + ['8/1/notacolor/1/2', '10/1/5/1/1/bogus', '23/1', '255/0']:
    orc, _, oerr = oracle_line(t)
    if orc == 0:
        continue
    rc, out, err = run('effect', 'describe', t)
    check('effect describe %r exit' % t, rc, 1)
    if oerr:
        check('effect describe %r message' % t, err, oerr)

# -------------------------------------------------------------- get / set by property name
GETS = [
    ('1/1', 'ROTATE_BACKGROUNDCOLOR'), ('1/1', 'rotate_backgroundcolor'), ('1/1', 'IPP_Rotate_BackgroundColor'),
    ('1/1', 'BUMPMAP_COL'), ('1/1', 'HSL_HCOL'), ('1/1', 'CROP_LOCKASPECTRATIO'), ('1/1', 'REPLACECOLOR_COLOR'),
    ('1/1', 'GRADIENTMAP_COL1'), ('1/1', 'GRADIENTMAP_COL2'), ('1/1', 'EF_COLOR'), ('1/1', 'SHADOW_COLOR'),
    ('1/1', 'AUTOENHANCE3_GAMMA'), ('1/1', 'ROTATE_ANTIALIAS'), ('1/1', 'RESIZE_QUALITYFILTER'),
    ('1/1', 'USERFILTER_VALUES11'), ('1/1', 'USERFILTER_DIVISOR'), ('1/1', 'EQUALIZATION_EQUALIZEBUTTON'),
    ('1/1', 'SMOOTH_RADIUS'), ('1/1', 'OPERATION'), ('19/0', 'enabled'), ('1/1', 'Dialog\x01Width'),
    ('1/1', 'NOPE'), ('1/1', 'USERFILTER_VALUES30'), ('1/1', 'USERFILTER_VALUES1'), ('1/1', 'IPP_'),
    ('1/1', 'FFT_LEFT'), ('1/1', 'HSL_H_'),
    ('17/1/1/2/3/4/clWhite/2,5', 'CROP_LOCKASPECTRATIO'), ('17/1/1/2/3/4/clWhite', 'CROP_LOCKASPECTRATIO'),
    ('19/0/10/128/240/0/255/0', 'HSL_HCOL'), ('1/1', 'ipp_userfilter_values21'), ('1/1', 'USERFILTER_VALUES0A'),
    ('19/1/9', '\x01IPP_LEVELS_SHADOW'), ('19/1/9', 'IPP_IPP_LEVELS_SHADOW'), ('19/1/9', 'IPP_\x7fLEVELS_SHADOW'),
    ('14/1/12,5/7.25/0/1/0', 'RESIZE_HEIGHT'), ('14/1/1/1/0/300/0', 'RESIZE_QUALITYFILTER'),
]
for text, prop in GETS:
    e = M.new_effect()
    M.set_as_string(e, text)
    try:
        want = (0, M.get_property(e, prop))
    except M.InvalidProperty:
        want = (1, 'Invalid Property')
    rc, out, err = run('effect', 'get', text, prop)
    check('effect get %r %r' % (text, prop), (rc, out.rstrip('\n') if rc == 0 else err), want)

SETS = [
    ('19/1/0/128/255/0/255/0', 'LEVELS_MIDTONE', 'abc'), ('19/1', 'levels_midtone', '100'),
    ('19/1', 'ipp_Levels_Shadow', '300'), ('19/1', 'LEVELS\x7f_SHADOW', '7'), ('19/1', 'LEVELS_HIGHLIGHT', 'x'),
    ('19/1', 'LEVELS_CHANNEL', '2\x01'),
] + [('1/1', 'ENABLED', v) for v in ('0', 'false', 'F', 'f', 'fAlSe', 'TRUE', 't', '1', 'yes', '', '2')] + [
    ('14/1', 'RESIZE_WIDTH', v) for v in ('12,5', '12.5', 'abc', '1,2,3', '-3', '7,')] + [
    ('10/1/0/0/1/clWhite/3/0/0', 'ROTATE_BACKGROUNDCOLOR', v) for v in ('clskyblue', '$00102030', '16777215', '0', '$FF', 'CLMEDGRAY',
                                                   'xyz', '')] + [
    ('7/1', 'BUMPMAP_COL', v) for v in ('1,2,3', ' 7 , 300 , -2', 'a,b', '$10, 16, 0x10')] + [
    ('1/1', 'OPERATION', '300'), ('1/1', 'OPERATION', 'x'), ('1/1', 'OPERATION', '-1'),
    ('5/1', 'USERFILTER_VALUES22', '5'), ('5/1', 'USERFILTER_DIVISOR', '$10'), ('5/1', 'USERFILTER_VALUES30', '1'),
    ('1/1', 'BRIGHTNESSCONTRASTEXPOSURE_CONTRAST', '$1F'), ('1/1', 'BRIGHTNESSCONTRASTEXPOSURE_CONTRAST', '1.5'),
    ('1/1', 'BRIGHTNESSCONTRASTEXPOSURE_CONTRAST', '2147483648'),
    ('1/1', 'BRIGHTNESSCONTRASTEXPOSURE_CONTRAST', '-2147483648'),
    ('1/1', 'BRIGHTNESSCONTRASTEXPOSURE_GAMMA', '0,45'), ('1/1', 'BRIGHTNESSCONTRASTEXPOSURE_GAMMA', 'nope'),
    ('1/1', 'BRIGHTNESSCONTRASTEXPOSURE_GAMMA', '0.1'),
    ('20/1', 'SMOOTH_RADIUS', 'x'), ('20/1', 'smooth_strength', '9'), ('15/1/3/3/3/clBlack', 'SHADOW_RADIUS', 'q'),
    ('16/1', 'AUTOENHANCE1_QUALITY', 'q'), ('16/1', 'AUTOENHANCE3_GAMMA', '0,7'),
    ('17/1/0/0/0/0/clWhite', 'CROP_BACKGROUNDCOLOR', 'clRed'), ('10/1', 'FLIP_HORZ', '1'), ('6/1', 'EQUALIZATION_EQUALIZEBUTTON', 'T'),
    ('6/1', 'EQUALIZATION_GRAY', 'maybe'), ('7/1', 'BUMPMAP_AUTO', 'maybe'), ('14/1', 'RESIZE_MAINTAINAR', '?'),
    ('18/1', 'COLORCURVE_POINTS', 'a;b\x02c'), ('18/1', 'COLORCURVE_CHANNEL', '257'),
    ('11/1', 'BW_M', '-7'), ('1/1', 'NOPE', '1'),
]
for text, prop, val in SETS:
    e = M.new_effect()
    try:
        M.set_as_string(e, text)
        M.set_property(e, prop, val)
        want = (0, M.as_string(e))
    except M.InvalidProperty:
        want = (1, 'Invalid Property')
    except M.ConvError:
        want = (1, None)
    rc, out, err = run('effect', 'set', text, prop, val)
    got = (rc, out.rstrip('\n') if rc == 0 else (err if want[1] else None))
    check('effect set %r %r %r' % (text, prop, val), got, want)

# -------------------------------------------------------------- chain make, byte for byte
tmp = tempfile.mkdtemp(prefix='fx_oracle_')
def default_text(op):
    e = M.new_effect()
    e['Operation'] = op
    return M.as_string(e)


CHAINS = [[], [default_text(op) for op in range(23)], [t for t in good if not t.startswith(('300', '556'))]]
for i, texts in enumerate(CHAINS):
    path = os.path.join(tmp, 'made%d.ndeg' % i)
    rc, out, err = run('chain', 'make', '-o', path, *texts)
    effs = []
    for t in texts:
        e = M.new_effect()
        M.set_as_string(e, t)
        effs.append(M.effect_bytes(e))
    want = M.chain_bytes(effs)
    got = open(path, 'rb').read() if rc == 0 and os.path.exists(path) else None
    if got != want and got is not None:
        at = next((k for k in range(min(len(got), len(want))) if got[k] != want[k]), min(len(got), len(want)))
        check('chain make #%d (%d texts): first difference at byte %d' % (i, len(texts), at),
              got[at:at + 16].hex(), want[at:at + 16].hex())
    else:
        check('chain make #%d (%d texts)' % (i, len(texts)), got is not None, True)
check('empty chain size', len(M.chain_bytes([])), 23)
check('twelve default effects size', len(M.chain_bytes([M.effect_bytes(M.new_effect())] * 12)), 5267)


# -------------------------------------------------------------- chain show of old and damaged streams
def rich(op=1):
    """An effect with every stored field away from its default."""
    e = M.new_effect()
    n = 0
    for f, k, _ in M.FIELDS:
        n += 1
        if k in (M.I32, M.COL):
            e[f] = 1000 + 7 * n
        elif k == M.BOOL:
            e[f] = not e[f]
        elif k == M.DBL:
            e[f] = n + 0.25
        elif k == M.RGB:
            e[f] = (n, n + 1, n + 2)
        elif k in (M.ENUM, M.BYTE):
            e[f] = (n * 3) & 0xFF
    e['Operation'] = op
    e['UserFilter_Values'] = ([[1, 2, 3], [4, 5, 6], [7, 8, 9]], 10)
    e['FFT_Selection'] = b'\x05\x06\x07'
    e['ColorCurve_CurvePoints'] = '0,0;128,140;255,255'
    e['BrightnessContrastExposure_Highlights'] = 11
    e['BrightnessContrastExposure_Midtones'] = -12
    return e


# every property name of every operation group, read back by name
for op in range(1, 23):
    text = M.as_string(rich(op))
    e = M.new_effect()
    M.set_as_string(e, text)
    names = M.READ_NAMES[op] or ['USERFILTER_VALUES%d%d' % (i // 3, i % 3) for i in range(9)] + ['USERFILTER_DIVISOR']
    if op == 1:
        names = names + ['DIALOGWIDTH', 'DIALOGHEIGHT', 'DIALOGLEFT', 'DIALOGTOP', 'OPERATION', 'ENABLED']
    # one run reads them all, a line each
    rc, out, err = run('effect', 'get', text, *names)
    got = out.rstrip('\n').split('\n')
    check('effect get %r: exit status and line count' % text, (rc, len(got)), (0, len(names)))
    for i, name in enumerate(names):
        check('effect get %r %s' % (text, name), got[i] if i < len(got) else None, M.get_property(e, name))


def lv(i):
    e = M.new_effect()
    M.set_as_string(e, '19/1/%d/120/230/5/250/%d' % (i, i % 4))
    return M.effect_bytes(e)


E11300 = M.effect_bytes(rich(19))
STREAMS = {
    'versions 10000..11299 then 11300': M.chain_bytes(
        [M.effect_bytes(rich(), v) for v in (10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008,
                                             10300, 11000, 11299)] + [E11300]),
    'chain version 11000': M.chain_bytes([lv(1), M.effect_bytes(rich(), 10300)], ver=11000),
    'every op, rich fields': M.chain_bytes([M.effect_bytes(rich(op)) for op in range(1, 23)]),
    'operation int32 300': M.chain_bytes([M.effect_bytes(rich(), raw={'Operation': 300})]),
    'operation 0': M.chain_bytes([M.effect_bytes(rich(0))]),
    'bool bytes 2 and 255': M.chain_bytes([M.effect_bytes(rich(10), raw={'Enabled': 2, 'Flip_Horz': 255,
                                                                            'Rotate_AndCrop': 7}),
                                           M.effect_bytes(rich(13), raw={'Sharpen_AutoSharp': 2})]),
    'operation 23 (description fails)': M.chain_bytes([lv(1), M.effect_bytes(rich(23)), lv(2)]),
    'chain tag "IECHAIX"': M.chain_bytes([lv(1)], tag=b'IECHAIX'),
    'chain tag "iechain"': M.chain_bytes([lv(1)], tag=b'iechain'),
    'chain version 10999': M.chain_bytes([lv(1)], ver=10999),
    'count -1': M.chain_bytes([lv(1)], count=-1),
    'count 100001': M.chain_bytes([lv(1)], count=100001),
    'count 3 with two effects (the trailer starts a version-less effect)': M.chain_bytes([lv(1), lv(2)], count=3),
    'chain trailer 43': M.chain_bytes([lv(1), lv(2)], trailer=43),
    'effect trailer 41 in the middle': M.chain_bytes([lv(1), M.effect_bytes(rich(19), trailer=41), lv(3)]),
    'effect tag "IEPREVX" last': M.chain_bytes([lv(1), M.effect_bytes(rich(19), tag=b'IEPREVX')]),
    'truncated inside last effect': M.chain_bytes([lv(1), lv(2)])[:23 + 437 + 200],
    'truncated chain trailer': M.chain_bytes([lv(1), lv(2)])[:-2],
    'negative selection length': M.chain_bytes([lv(1)])[:0] + b'',
    'stream of 3 bytes': b'\x07\x00\x00',
}
# a selection length of -5 makes the reader skip the data: the effect then mis-parses and is dropped
neg = bytearray(lv(4))
struct.pack_into('<i', neg, 345, -5)
STREAMS['negative selection length'] = M.chain_bytes([lv(1), bytes(neg), lv(5)])
# a selection length beyond the end: the last effect takes the rest and is dropped
big = bytearray(lv(6))
struct.pack_into('<i', big, 345, 100000)
STREAMS['selection length beyond the end'] = M.chain_bytes([lv(1), bytes(big)])
VLESS = M.effect_bytes(rich(), 5000)
STREAMS['version-less effect inside a chain'] = M.chain_bytes([lv(1), VLESS])
# a read that runs past the end delivers nothing: the cut Gamma keeps its value
STREAMS['version-less effect cut inside Gamma'] = M.chain_bytes([lv(1), VLESS])[:-4][:23 + 437 + 23]

for name, data in STREAMS.items():
    path = os.path.join(tmp, 'show.ndeg')
    open(path, 'wb').write(data)
    effs, error = M.read_chain(data)
    want_lines, want_err = [], error
    for i, e in enumerate(effs):
        try:
            want_lines.append('%d\t%s\t%d\t%s' % (i, M.as_string(e), M.as_hash(e), M.description(e)))
        except M.Unexpected as x:
            want_err = str(x)
            break
    rc, out, err = run('chain', 'show', path)
    got_lines = [l for l in out.split('\n') if l]
    check('chain show [%s]' % name, (rc, got_lines, err), (1 if want_err else 0, want_lines, want_err or ''))

# absurd curve-text lengths: the reader's choice, but never a crash or a hang
for m in (-1, 0x7FFFFFFF, 5000):
    blob = bytearray(lv(7))
    struct.pack_into('<i', blob, 397, m)
    path = os.path.join(tmp, 'curve.ndeg')
    open(path, 'wb').write(M.chain_bytes([lv(1), bytes(blob), lv(8)]))
    rc, out, err = run('chain', 'show', path)
    check('chain show with curve length %d: exit 0 or 1' % m, rc in (0, 1), True)
    check('chain show with curve length %d: first effect listed' % m, out.split('\n')[0].startswith('0\t19/1/1/'),
          True)

# failures and usage errors keep to the exit-status contract
for args, want in [(('chain', 'make', '-o', os.path.join(tmp, 'x.ndeg'), '19/1', '8/1/bad/1/2'), 1),
                   (('chain', 'show', os.path.join(tmp, 'missing.ndeg')), 1),
                   (('effect', 'get', '1/1', 'NOPE'), 1), (('effect', 'default'), 2), (('effect', 'get', '1/1'), 2),
                   (('effect', 'set', '1/1', 'ENABLED'), 2), (('chain', 'make', '19/1'), 2)]:
    rc, out, err = run(*args)
    check('exit status of %r' % (args,), (rc, bool(err)), (want, True))

print('effects oracle: %d checks, %d mismatches' % (checks, len(fails)))
for f in fails:
    print('MISMATCH ' + f)
sys.exit(1 if fails else 0)
