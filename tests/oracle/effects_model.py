"""Independent model of the effect record: defaults, text form, property
access, hash, descriptions and the binary effect/chain streams. Written from
the format description alone, to cross-check tavelo-cli."""
import struct

I32, BOOL, DBL, RGB, COL, BYTE, ENUM, CURVE = 'i32', 'bool', 'dbl', 'rgb', 'col', 'byte', 'enum', 'curve'

# (field, kind, default); RGB as (r, g, b); None = not reset by SetDefaultParams (0 when new)
FIELDS = [
    ('FFT_Left', I32, -1), ('FFT_Top', I32, -1), ('FFT_Right', I32, -1), ('FFT_Bottom', I32, -1),
    ('Enabled', BOOL, True), ('Operation', ENUM, 1),
    ('DialogHeight', I32, -1), ('DialogLeft', I32, -1), ('DialogTop', I32, -1), ('DialogWidth', I32, -1),
    ('BrightnessContrastExposure_Contrast', I32, 0), ('BrightnessContrastExposure_Exposure', I32, 0),
    ('BrightnessContrastExposure_Gamma', DBL, 1.0), ('BrightnessContrastExposure_Highlights', I32, 0),
    ('BrightnessContrastExposure_Midtones', I32, 0), ('BrightnessContrastExposure_Shadows', I32, 0),
    ('TempTintSat_Temp', I32, 0), ('TempTintSat_Tint', I32, 0), ('TempTintSat_Sat', I32, 0),
    ('HSL_H_', I32, 0), ('HSL_S_', I32, 0), ('HSL_L_', I32, 0), ('HSL_MinHue', I32, 0), ('HSL_MaxHue', I32, 0),
    ('HSL_Range', I32, 0), ('HSL_HCol', I32, 181), ('HSL_SCol', I32, 50), ('HSL_LCol_', I32, 102),
    ('HSL_Col_Enabled', BOOL, False),
    ('REPLACECOLOR_H', I32, 0), ('REPLACECOLOR_S', I32, 0), ('REPLACECOLOR_L', I32, 0),
    ('REPLACECOLOR_COLOR', RGB, (0, 0, 200)), ('REPLACECOLOR_FUZZINESS', I32, 20),
    ('GrayScaleBalance_Red', I32, 0), ('GrayScaleBalance_Green', I32, 0), ('GrayScaleBalance_Blue', I32, 0),
    ('GrayScaleBalance_Yellow', I32, 0), ('GrayScaleBalance_Cyan', I32, 0), ('GrayScaleBalance_Magenta', I32, 0),
    ('RGB_R_', I32, 0), ('RGB_G', I32, 0), ('RGB_B', I32, 0), ('RGB_Range', I32, 0),
    ('UserFilter_Values', 'filter', None),
    ('Equalization_ThresholdDown', RGB, (0, 0, 0)), ('Equalization_ThresholdUp', RGB, (255, 255, 255)),
    ('Equalization_EqDown', RGB, (0, 0, 0)), ('Equalization_EqUp', RGB, (255, 255, 255)),
    ('Equalization_AutoEqualize', BOOL, False), ('Equalization_Gray', BOOL, True),
    ('Equalization_Blue', BOOL, False), ('Equalization_Green', BOOL, False), ('Equalization_Red', BOOL, False),
    ('BumpMap_Left', I32, 0), ('BumpMap_Top', I32, 0), ('BumpMap_Width', I32, 150), ('BumpMap_Height', I32, 150),
    ('BumpMap_Col', RGB, (255, 255, 255)), ('BumpMap_Src', I32, 0), ('BumpMap_Auto', BOOL, True),
    ('GradientMap_Col1', COL, 0x0000FF), ('GradientMap_Col2', COL, 0xFF0000), ('GradientMap_ColorsNum', I32, 256),
    ('Morph_Filter', I32, 0), ('Morph_WinSize', I32, 1),
    ('Rotate_Angle', DBL, 0.0), ('Rotate_AndCrop', BOOL, False), ('Rotate_CropAlgorithm', ENUM, 1),
    ('Rotate_BackgroundColor', COL, 0xFFFFFF), ('Rotate_Antialias', ENUM, 3),  # program default ierBicubic
    ('Flip_Horz', BOOL, False), ('Flip_Vert', BOOL, False),
    ('Sharpen_Sharpen', I32, 10), ('Sharpen_Size', I32, 4), ('Sharpen_AutoSharp', BOOL, False),
    ('Smooth_Method', I32, 3), ('Smooth_Strength', I32, 3),
    ('Resize_MaintainAR', BOOL, True), ('Resize_QualityFilter', ENUM, 18),  # program default rfWICCubicHQ
    ('Resize_Height', DBL, 100.0), ('Resize_Width', DBL, 100.0), ('Resize_ByPercent', BOOL, True),
    ('Shadow_Color', COL, 0), ('Shadow_Position', ENUM, 3), ('Shadow_Radius', I32, 3), ('Shadow_Offset', I32, 3),
    ('AutoEnhance_Method', I32, 1), ('AutoEnhance1_Slope', I32, 20), ('AutoEnhance1_Range', I32, 25),
    ('AutoEnhance1_Quality', I32, 5), ('AutoEnhance3_Gamma', DBL, 0.35), ('AutoEnhance3_Saturation', I32, 80),
    ('Crop_Left', I32, None), ('Crop_Top', I32, None), ('Crop_Right', I32, None), ('Crop_Bottom', I32, None),
    ('Crop_BackgroundColor', COL, 0xFFFFFF), ('Crop_LockAspectRatio', DBL, -1.0),
    ('ColorCurve_CurvePoints', CURVE, ''), ('ColorCurve_Channel', ENUM, 0),
    ('Levels_Shadow_', BYTE, 0), ('Levels_MidTone', BYTE, 128), ('Levels_Highlight', BYTE, 255),
    ('Levels_OutShadow', BYTE, 0), ('Levels_OutHighlight', BYTE, 255), ('Levels_Channel', I32, 0),
    ('OtherEffect_Method', I32, -1), ('EfValue1', I32, 0), ('EfValue2', I32, 0), ('EfValue3', I32, 0),
    ('EfColor', COL, None), ('FFT_GrayScale', BOOL, True), ('FFT_Selection', 'bytes', b''),
]
KIND = {f: k for f, k, _ in FIELDS}


def new_effect():
    e = {}
    for f, k, d in FIELDS:
        if f == 'UserFilter_Values':
            e[f] = ([[0, 0, 0], [0, 1, 0], [0, 0, 0]], 0)
        else:
            e[f] = 0 if d is None else d
    return e


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


# ---------------------------------------------------------------- value texts
COLOR_NAMES = [('clBlack', 0x000000), ('clMaroon', 0x000080), ('clGreen', 0x008000), ('clOlive', 0x008080),
               ('clNavy', 0x800000), ('clPurple', 0x800080), ('clTeal', 0x808000), ('clGray', 0x808080),
               ('clSilver', 0xC0C0C0), ('clMedGray', 0xA4A0A0), ('clRed', 0x0000FF), ('clLime', 0x00FF00),
               ('clYellow', 0x00FFFF), ('clBlue', 0xFF0000), ('clFuchsia', 0xFF00FF), ('clAqua', 0xFFFF00),
               ('clWhite', 0xFFFFFF), ('clMoneyGreen', 0xC0DCC0), ('clSkyBlue', 0xF0CAA6), ('clCream', 0xF0FBFF)]


class ConvError(Exception):
    pass


def parse_int(s):
    """Decimal or $hex int32; None when not a number."""
    neg = False
    t = s
    if t.startswith('-'):
        neg, t = True, t[1:]
    if t.startswith('$'):
        h = t[1:]
        if not h or any(c not in '0123456789abcdefABCDEF' for c in h):
            return None
        v = int(h, 16)
        if v > 0xFFFFFFFF:
            return None
        v = wrap32(v)
    else:
        if not t or any(c not in '0123456789' for c in t):
            return None
        v = int(t)
        if (not neg and v > 0x7FFFFFFF) or (neg and v > 0x80000000):
            return None
    return wrap32(-v if neg else v)


def fmt_float(x):
    if x == int(x) and abs(x) < 1e15:
        return str(int(x))
    s = '%.15g' % x
    if 'e' in s:
        m, ex = s.split('e')
        s = m + 'E' + str(int(ex))
    return s


def parse_float(s):
    def try_(t):
        # plain decimal only (digits, one point, optional sign and exponent)
        try:
            if not t or t.strip() != t or any(c not in '0123456789.+-eE' for c in t):
                return None
            return float(t)
        except ValueError:
            return None
    v = try_(s)
    if v is None:
        if ',' in s:
            v = try_(s.replace(',', '.', 1))
        # with "." as locale separator the swap to "," can never parse
    return v


def parse_bool(s, dflt):
    u = s.upper()
    if u in ('1', 'TRUE', 'T'):
        return True
    if u in ('0', 'FALSE', 'F'):
        return False
    return dflt


def fmt_rgb(c):
    return '%d, %d, %d' % c


def parse_rgb(s):
    parts = s.split(',')
    vals = []
    for i in range(3):
        p = parts[i].strip() if i < len(parts) else ''
        v = parse_int(p)
        vals.append((v or 0) & 0xFF)
    return tuple(vals)


def fmt_col(c):
    for n, v in COLOR_NAMES:
        if v == c:
            return n
    return '$%08X' % (c & 0xFFFFFFFF)


def parse_col(s):
    for n, v in COLOR_NAMES:
        if n.upper() == s.upper():
            return v
    v = parse_int(s)
    if v is None:
        raise ConvError(s)
    return v


# ---------------------------------------------------------------- properties
# name -> (field, kind, default-when-unparsable)
PROPS = {
    'OPERATION': ('Operation', ENUM, 1), 'ENABLED': ('Enabled', BOOL, True),
    'DIALOGWIDTH': ('DialogWidth', I32, -1), 'DIALOGHEIGHT': ('DialogHeight', I32, -1),
    'DIALOGLEFT': ('DialogLeft', I32, -1), 'DIALOGTOP': ('DialogTop', I32, -1),
    'BRIGHTNESSCONTRASTEXPOSURE_CONTRAST': ('BrightnessContrastExposure_Contrast', I32, 0),
    'BRIGHTNESSCONTRASTEXPOSURE_EXPOSURE': ('BrightnessContrastExposure_Exposure', I32, 0),
    'BRIGHTNESSCONTRASTEXPOSURE_GAMMA': ('BrightnessContrastExposure_Gamma', DBL, 0.0),
    'BRIGHTNESSCONTRASTEXPOSURE_HIGHLIGHTS': ('BrightnessContrastExposure_Highlights', I32, 0),
    'BRIGHTNESSCONTRASTEXPOSURE_MIDTONES': ('BrightnessContrastExposure_Midtones', I32, 0),
    'BRIGHTNESSCONTRASTEXPOSURE_SHADOWS': ('BrightnessContrastExposure_Shadows', I32, 0),
    'TEMPTINTSAT_TEMP': ('TempTintSat_Temp', I32, 0), 'TEMPTINTSAT_TINT': ('TempTintSat_Tint', I32, 0),
    'TEMPTINTSAT_SAT': ('TempTintSat_Sat', I32, 0),
    'HSL_H': ('HSL_H_', I32, 0), 'HSL_S': ('HSL_S_', I32, 0), 'HSL_L': ('HSL_L_', I32, 0),
    'HSL_R': ('HSL_Range', I32, 0), 'HSL_M': ('HSL_MinHue', I32, 0), 'HSL_X': ('HSL_MaxHue', I32, 0),
    'HSL_HCOL': ('HSL_HCol', I32, 0), 'HSL_SCOL': ('HSL_SCol', I32, 0), 'HSL_LCOL': ('HSL_LCol_', I32, 0),
    'HSL_COL_ENABLED': ('HSL_Col_Enabled', BOOL, False),
    'RGB_R': ('RGB_R_', I32, 0), 'RGB_G': ('RGB_G', I32, 0), 'RGB_B': ('RGB_B', I32, 0), 'RGB_I': ('RGB_Range', I32, 0),
    'USERFILTER_DIVISOR': ('#div', I32, 0),
    'EQUALIZATION_THRESHOLDDOWN': ('Equalization_ThresholdDown', RGB, 0),
    'EQUALIZATION_THRESHOLDUP': ('Equalization_ThresholdUp', RGB, 0),
    'EQUALIZATION_EQDOWN': ('Equalization_EqDown', RGB, 0), 'EQUALIZATION_EQUP': ('Equalization_EqUp', RGB, 0),
    'EQUALIZATION_AUTOEQUALIZE': ('Equalization_AutoEqualize', BOOL, False),
    'EQUALIZATION_EQUALIZEBUTTON': ('Equalization_AutoEqualize', BOOL, False),
    'EQUALIZATION_GRAY': ('Equalization_Gray', BOOL, False), 'EQUALIZATION_BLUE': ('Equalization_Blue', BOOL, False),
    'EQUALIZATION_GREEN': ('Equalization_Green', BOOL, False), 'EQUALIZATION_RED': ('Equalization_Red', BOOL, False),
    'BUMPMAP_LEFT': ('BumpMap_Left', I32, 0), 'BUMPMAP_TOP': ('BumpMap_Top', I32, 0),
    'BUMPMAP_WIDTH': ('BumpMap_Width', I32, 0), 'BUMPMAP_HEIGHT': ('BumpMap_Height', I32, 0),
    'BUMPMAP_COL': ('BumpMap_Col', RGB, 0), 'BUMPMAP_SRC': ('BumpMap_Src', I32, 0),
    'BUMPMAP_AUTO': ('BumpMap_Auto', BOOL, False),
    'GRADIENTMAP_COL1': ('GradientMap_Col1', COL, None), 'GRADIENTMAP_COL2': ('GradientMap_Col2', COL, None),
    'GRADIENTMAP_COLORSNUM': ('GradientMap_ColorsNum', I32, 0),
    'MORPH_FILTER': ('Morph_Filter', I32, 0), 'MORPH_WINSIZE': ('Morph_WinSize', I32, 0),
    'ROTATE_ANGLE': ('Rotate_Angle', DBL, 0.0), 'ROTATE_ANDCROP': ('Rotate_AndCrop', BOOL, False),
    'ROTATE_CROPALGORITHM': ('Rotate_CropAlgorithm', ENUM, 1),
    'ROTATE_BACKGROUNDCOLOR': ('Rotate_BackgroundColor', COL, None),
    'ROTATE_ANTIALIAS': ('Rotate_Antialias', ENUM, 1),
    'FLIP_HORZ': ('Flip_Horz', BOOL, False), 'FLIP_VERT': ('Flip_Vert', BOOL, False),
    'SHARPEN_SHARPEN': ('Sharpen_Sharpen', I32, 0), 'SHARPEN_SIZE': ('Sharpen_Size', I32, 0),
    'SHARPEN_AUTOSHARP': ('Sharpen_AutoSharp', BOOL, False),
    'SMOOTH_METHOD': ('Smooth_Method', I32, 0), 'SMOOTH_STRENGTH': ('Smooth_Strength', I32, 3),
    'SMOOTH_RADIUS': ('Smooth_Strength', I32, 3),
    'BW_R': ('GrayScaleBalance_Red', I32, 0), 'BW_G': ('GrayScaleBalance_Green', I32, 0),
    'BW_B': ('GrayScaleBalance_Blue', I32, 0), 'BW_Y': ('GrayScaleBalance_Yellow', I32, 0),
    'BW_C': ('GrayScaleBalance_Cyan', I32, 0), 'BW_M': ('GrayScaleBalance_Magenta', I32, 0),
    'RESIZE_WIDTH': ('Resize_Width', DBL, 50.0), 'RESIZE_HEIGHT': ('Resize_Height', DBL, 50.0),
    'RESIZE_MAINTAINAR': ('Resize_MaintainAR', BOOL, False), 'RESIZE_BYPERCENT': ('Resize_ByPercent', BOOL, False),
    'RESIZE_QUALITYFILTER': ('Resize_QualityFilter', ENUM, 1),
    'SHADOW_RADIUS': ('Shadow_Radius', I32, 3), 'SHADOW_OFFSET': ('Shadow_Offset', I32, 3),
    'SHADOW_POSITION': ('Shadow_Position', ENUM, 3), 'SHADOW_COLOR': ('Shadow_Color', COL, None),
    'AUTOENHANCE_METHOD': ('AutoEnhance_Method', I32, 0), 'AUTOENHANCE1_SLOPE': ('AutoEnhance1_Slope', I32, 20),
    'AUTOENHANCE1_RANGE': ('AutoEnhance1_Range', I32, 25), 'AUTOENHANCE1_QUALITY': ('AutoEnhance1_Quality', I32, 5),
    'AUTOENHANCE3_GAMMA': ('AutoEnhance3_Gamma', DBL, 0.0),
    'AUTOENHANCE3_SATURATION': ('AutoEnhance3_Saturation', I32, 0),
    'CROP_LEFT': ('Crop_Left', I32, 0), 'CROP_TOP': ('Crop_Top', I32, 0), 'CROP_RIGHT': ('Crop_Right', I32, 0),
    'CROP_BOTTOM': ('Crop_Bottom', I32, 0), 'CROP_BACKGROUNDCOLOR': ('Crop_BackgroundColor', COL, None),
    'CROP_LOCKASPECTRATIO': ('Crop_LockAspectRatio', DBL, 0.0),
    'COLORCURVE_POINTS': ('ColorCurve_CurvePoints', CURVE, None), 'COLORCURVE_CHANNEL': ('ColorCurve_Channel', ENUM, 0),
    'LEVELS_SHADOW': ('Levels_Shadow_', ENUM, 0), 'LEVELS_MIDTONE': ('Levels_MidTone', ENUM, 128),
    'LEVELS_HIGHLIGHT': ('Levels_Highlight', ENUM, 255), 'LEVELS_OUTSHADOW': ('Levels_OutShadow', ENUM, 0),
    'LEVELS_OUTHIGHLIGHT': ('Levels_OutHighlight', ENUM, 255), 'LEVELS_CHANNEL': ('Levels_Channel', I32, 0),
    'REPLACECOLOR_H': ('REPLACECOLOR_H', I32, 0), 'REPLACECOLOR_S': ('REPLACECOLOR_S', I32, 0),
    'REPLACECOLOR_L': ('REPLACECOLOR_L', I32, 0), 'REPLACECOLOR_COLOR': ('REPLACECOLOR_COLOR', RGB, 0),
    'REPLACECOLOR_FUZZINESS': ('REPLACECOLOR_FUZZINESS', I32, 0),
    'OTHEREFFECT_METHOD': ('OtherEffect_Method', I32, 0), 'EF_VALUE1': ('EfValue1', I32, 0),
    'EF_VALUE2': ('EfValue2', I32, 0), 'EF_VALUE3': ('EfValue3', I32, 0), 'EF_COLOR': ('EfColor', COL, None),
}


class InvalidProperty(Exception):
    pass


def strip_ctl(s):
    return ''.join(c for c in s if ord(c) >= 32 and ord(c) != 127)


def norm_prop(p):
    p = strip_ctl(p).upper()
    return p[4:] if p.startswith('IPP_') else p


def lookup(prop):
    n = norm_prop(prop)
    if n in PROPS:
        return PROPS[n]
    if n.startswith('USERFILTER_VALUES') and len(n) == 19 and n[17] in '012' and n[18] in '012':
        return ('#val%s%s' % (n[17], n[18]), I32, 0)
    raise InvalidProperty(prop)


def _get_raw(e, field):
    if field == '#div':
        return e['UserFilter_Values'][1]
    if field.startswith('#val'):
        return e['UserFilter_Values'][0][int(field[4])][int(field[5])]
    return e[field]


def _set_raw(e, field, v):
    if field == '#div':
        e['UserFilter_Values'] = (e['UserFilter_Values'][0], v)
    elif field.startswith('#val'):
        m = [list(r) for r in e['UserFilter_Values'][0]]
        m[int(field[4])][int(field[5])] = v
        e['UserFilter_Values'] = (m, e['UserFilter_Values'][1])
    else:
        e[field] = v


def fmt_value(kind, v):
    if kind in (I32, ENUM, BYTE):
        return str(v)
    if kind == BOOL:
        return '1' if v else '0'
    if kind == DBL:
        return fmt_float(v)
    if kind == RGB:
        return fmt_rgb(v)
    if kind == COL:
        return fmt_col(v)
    return v


def get_property(e, prop):
    field, kind, _ = lookup(prop)
    return fmt_value(kind, _get_raw(e, field))


def set_property(e, prop, value):
    field, kind, dflt = lookup(prop)
    value = strip_ctl(value)
    if kind == I32:
        v = parse_int(value)
        v = dflt if v is None else v
    elif kind == ENUM:
        v = parse_int(value)
        v = (dflt if v is None else v) & 0xFF
    elif kind == BOOL:
        v = parse_bool(value, dflt)
    elif kind == DBL:
        v = parse_float(value)
        v = dflt if v is None else v
    elif kind == RGB:
        v = parse_rgb(value)
    elif kind == COL:
        v = parse_col(value)
    else:
        v = value
    _set_raw(e, field, v)


# ---------------------------------------------------------------- text form
READ_NAMES = {
    1: ['BRIGHTNESSCONTRASTEXPOSURE_HIGHLIGHTS', 'BRIGHTNESSCONTRASTEXPOSURE_MIDTONES',
        'BRIGHTNESSCONTRASTEXPOSURE_SHADOWS', 'BRIGHTNESSCONTRASTEXPOSURE_CONTRAST',
        'BRIGHTNESSCONTRASTEXPOSURE_EXPOSURE', 'BRIGHTNESSCONTRASTEXPOSURE_GAMMA'],
    2: ['TEMPTINTSAT_TEMP', 'TEMPTINTSAT_TINT', 'TEMPTINTSAT_SAT'],
    3: ['HSL_H', 'HSL_S', 'HSL_L', 'HSL_R', 'HSL_M', 'HSL_X'],
    4: ['RGB_R', 'RGB_G', 'RGB_B', 'RGB_I'],
    5: [],
    6: ['EQUALIZATION_THRESHOLDDOWN', 'EQUALIZATION_THRESHOLDUP', 'EQUALIZATION_EQDOWN', 'EQUALIZATION_EQUP',
        'EQUALIZATION_AUTOEQUALIZE', 'EQUALIZATION_GRAY', 'EQUALIZATION_BLUE', 'EQUALIZATION_GREEN',
        'EQUALIZATION_RED'],
    7: ['BUMPMAP_LEFT', 'BUMPMAP_TOP', 'BUMPMAP_WIDTH', 'BUMPMAP_HEIGHT', 'BUMPMAP_COL', 'BUMPMAP_SRC', 'BUMPMAP_AUTO'],
    8: ['GRADIENTMAP_COL1', 'GRADIENTMAP_COL2', 'GRADIENTMAP_COLORSNUM'],
    9: ['MORPH_FILTER', 'MORPH_WINSIZE'],
    10: ['ROTATE_ANGLE', 'ROTATE_ANDCROP', 'ROTATE_CROPALGORITHM', 'ROTATE_BACKGROUNDCOLOR', 'ROTATE_ANTIALIAS',
         'FLIP_HORZ', 'FLIP_VERT'],
    11: ['BW_R', 'BW_G', 'BW_B', 'BW_Y', 'BW_C', 'BW_M'],
    12: ['HSL_HCOL', 'HSL_SCOL', 'HSL_LCOL', 'HSL_COL_ENABLED'],
    13: ['SHARPEN_SHARPEN', 'SHARPEN_SIZE', 'SHARPEN_AUTOSHARP'],
    14: ['RESIZE_WIDTH', 'RESIZE_HEIGHT', 'RESIZE_MAINTAINAR', 'RESIZE_QUALITYFILTER', 'RESIZE_BYPERCENT'],
    15: ['SHADOW_RADIUS', 'SHADOW_OFFSET', 'SHADOW_POSITION', 'SHADOW_COLOR'],
    16: ['AUTOENHANCE_METHOD', 'AUTOENHANCE1_SLOPE', 'AUTOENHANCE1_RANGE', 'AUTOENHANCE1_QUALITY',
         'AUTOENHANCE3_GAMMA', 'AUTOENHANCE3_SATURATION'],
    17: ['CROP_LEFT', 'CROP_TOP', 'CROP_RIGHT', 'CROP_BOTTOM', 'CROP_BACKGROUNDCOLOR', 'CROP_LOCKASPECTRATIO'],
    18: ['COLORCURVE_CHANNEL', 'COLORCURVE_POINTS'],
    19: ['LEVELS_SHADOW', 'LEVELS_MIDTONE', 'LEVELS_HIGHLIGHT', 'LEVELS_OUTSHADOW', 'LEVELS_OUTHIGHLIGHT',
         'LEVELS_CHANNEL'],
    20: ['SMOOTH_METHOD', 'SMOOTH_STRENGTH'],
    21: ['REPLACECOLOR_H', 'REPLACECOLOR_S', 'REPLACECOLOR_L', 'REPLACECOLOR_COLOR', 'REPLACECOLOR_FUZZINESS'],
    22: ['OTHEREFFECT_METHOD', 'EF_VALUE1', 'EF_VALUE2', 'EF_VALUE3', 'EF_COLOR'],
}


def filter_text(e):
    m, d = e['UserFilter_Values']
    return ''.join('%d/%d' % (m[i // 3][i % 3], d) for i in range(9))


def as_string(e):
    op = e['Operation']
    head = '%d/%s' % (op, '1' if e['Enabled'] else '0')
    if op == 0 or op > 22:
        return head
    if op == 5:
        parts = [filter_text(e)]
    else:
        names = READ_NAMES[op][:5] if op == 17 else READ_NAMES[op]
        parts = [get_property(e, n) for n in names]
    return head + '/' + '/'.join(parts)


def set_as_string(e, text):
    parts = text.split('/')
    part = lambda i: parts[i] if i < len(parts) else ''
    v = parse_int(part(0))
    e['Operation'] = (1 if v is None else v) & 0xFF
    set_property(e, 'ENABLED', part(1))
    for i, n in enumerate(READ_NAMES.get(e['Operation'], [])):
        set_property(e, n, part(2 + i))


def as_hash(e):
    h = 0
    s = as_string(e).encode('utf-16-le')
    for i in range(0, len(s), 2):
        u = s[i] | (s[i + 1] << 8)
        h = ((h << 4) + u) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
            h &= ~g & 0xFFFFFFFF
    return h % 0x7FFFFFFF


# ---------------------------------------------------------------- descriptions
NAMES = {0: 'All', 1: 'Brightness / Contrast / Exposure', 2: 'Temp / Tint / Sat', 3: 'Adjust HSL',
         4: 'Adjust RGB', 5: 'Convolution Filter', 6: 'Adjust Histogram', 7: 'Bump Map', 8: 'Gradient Map',
         9: 'Morphing Filter', 10: 'Rotate', 11: 'Grayscale Balance', 12: 'Colorize', 13: 'Sharpen',
         14: 'Resize', 15: 'Add Soft Shadow', 16: 'Auto-Enhance', 17: 'Crop', 18: 'Color Curve', 19: 'Levels',
         20: 'Smoothing', 21: 'Replace Color', 22: 'Image Filter'}


class Unexpected(Exception):
    pass


def description(e):
    op = e['Operation']
    if op not in NAMES:
        raise Unexpected('Unexpected Error (#11025)')
    j = lambda *a: ' '.join(str(x) for x in a)
    E = e
    if op == 0:
        return NAMES[0]
    if op == 1:
        return ('Contrast %d Exposure %d GammaCorrection %s Highlights %d Midtones %d Shadows %d' % (
            E['BrightnessContrastExposure_Contrast'], E['BrightnessContrastExposure_Exposure'],
            fmt_float(E['BrightnessContrastExposure_Gamma']), E['BrightnessContrastExposure_Highlights'],
            E['BrightnessContrastExposure_Midtones'], E['BrightnessContrastExposure_Shadows']))
    if op == 2:
        return 'Temp %d Tint %d Saturation %d' % (E['TempTintSat_Temp'], E['TempTintSat_Tint'], E['TempTintSat_Sat'])
    if op == 3:
        return 'HSL ' + j(E['HSL_H_'], E['HSL_S_'], E['HSL_L_'], E['HSL_Range'], E['HSL_MinHue'], E['HSL_MaxHue'])
    if op == 4:
        return 'RGB ' + j(E['RGB_R_'], E['RGB_G'], E['RGB_B'], E['RGB_Range'])
    if op == 5:
        return 'Filter ' + filter_text(E)
    if op == 6:
        s = 'Threshold %s %s HistEqualize %s %s' % (fmt_rgb(E['Equalization_ThresholdDown']),
                                                     fmt_rgb(E['Equalization_ThresholdUp']),
                                                     fmt_rgb(E['Equalization_EqDown']), fmt_rgb(E['Equalization_EqUp']))
        return s + (' (Equalize)' if E['Equalization_AutoEqualize'] else '')
    if op == 7:
        return 'Bumpmap ' + j(E['BumpMap_Left'], E['BumpMap_Top'], E['BumpMap_Width'], E['BumpMap_Height'],
                              E['BumpMap_Src'], fmt_rgb(E['BumpMap_Col']))
    if op == 8:
        return 'Gradientmap ' + j(fmt_col(E['GradientMap_Col1']), fmt_col(E['GradientMap_Col2']),
                                  E['GradientMap_ColorsNum'])
    if op == 9:
        return 'Morph %d %d' % (E['Morph_WinSize'], E['Morph_Filter'])
    if op == 10:
        s = 'Rotate ' + fmt_float(E['Rotate_Angle'])
        return s + (' Flip Horizontal' if E['Flip_Horz'] else '') + (' Flip Vertical' if E['Flip_Vert'] else '')
    if op == 11:
        return 'GrayScaleBalance ' + j(*[E['GrayScaleBalance_' + c] for c in
                                         ('Red', 'Green', 'Blue', 'Yellow', 'Cyan', 'Magenta')])
    if op == 12:
        return 'Colorization ' + j(E['HSL_HCol'], E['HSL_SCol'], E['HSL_LCol_'], int(E['HSL_Col_Enabled']))
    if op == 13:
        return 'Auto Sharpen' if E['Sharpen_AutoSharp'] else 'Sharpen %d %d' % (E['Sharpen_Sharpen'], E['Sharpen_Size'])
    if op == 14:
        w, h = round(E['Resize_Width']), round(E['Resize_Height'])  # half to even
        if E['Resize_ByPercent'] and (E['Resize_MaintainAR'] or E['Resize_Width'] == E['Resize_Height']):
            return 'Resize - %d%%' % w
        if E['Resize_ByPercent']:
            return 'Resize - %d%% / %d%%' % (w, h)
        return 'Resize - %dx%d' % (w, h)
    if op == 15:
        k = 'Add Inner Shadow' if E['Shadow_Position'] == 5 else 'Add Soft Shadow'
        return '%s %d %d' % (k, E['Shadow_Radius'], E['Shadow_Offset'])
    if op == 16:
        m = E['AutoEnhance_Method']
        if m in (0, 1):
            return 'Auto-Enhancement'
        if m in (2, 3, 4):
            return 'Auto-Enhance - ' + {2: 'Stretch Colors', 3: 'Enhance Contrast', 4: 'White Balance'}[m]
        return 'Auto-Enhance'
    if op == 17:
        return 'Crop %d,%d,%d,%d' % (E['Crop_Left'], E['Crop_Top'], E['Crop_Right'], E['Crop_Bottom'])
    if op == 18:
        return 'Color curve adjustment'
    if op == 19:
        return 'AdjustLevels, In %d %d %d, Out %d %d, Channel %d' % (
            E['Levels_Shadow_'], E['Levels_MidTone'], E['Levels_Highlight'], E['Levels_OutShadow'],
            E['Levels_OutHighlight'], E['Levels_Channel'])
    if op == 20:
        return 'Smoothing %d' % E['Smooth_Strength']
    if op == 21:
        return 'Replace Color ' + j(E['REPLACECOLOR_H'], E['REPLACECOLOR_S'], E['REPLACECOLOR_L'],
                                    fmt_rgb(E['REPLACECOLOR_COLOR']), E['REPLACECOLOR_FUZZINESS'])
    return 'Effect'


# ---------------------------------------------------------------- binary streams
# Stream layout: (fields, read-condition on V, widths) in stream order. Width code:
# 'i' int32, 'b' bool, 'd' double, 'e' enum int32 (low byte), 'r' TRGB, 'E' enum byte,
# 'w' Resize double (8 at >= 11300, else 4), 'q' quality filter (4 at >= 11300 else 1 byte)
ALWAYS = None
LAYOUT = [
    (['Operation', 'Enabled'], 11300, 'eb'),
    (['DialogWidth', 'DialogHeight'], 10001, 'ii'),
    (['Resize_Width'], 10001, 'w'),
    (['Resize_Height', 'Resize_MaintainAR', 'Resize_ByPercent'], 10004, 'wbb'),
    (['DialogLeft', 'DialogTop'], 11000, 'ii'),
    (['Resize_QualityFilter'], 10008, 'q'),
    (['Shadow_Radius', 'Shadow_Offset'], 10002, 'ii'),
    (['Shadow_Position', 'Shadow_Color'], 10004, 'ei'),
    (['BrightnessContrastExposure_Highlights', 'BrightnessContrastExposure_Midtones',
      'BrightnessContrastExposure_Shadows', 'BrightnessContrastExposure_Contrast',
      'BrightnessContrastExposure_Exposure', 'BrightnessContrastExposure_Gamma'], ALWAYS, 'iiiiid'),
    (['TempTintSat_Temp', 'TempTintSat_Tint', 'TempTintSat_Sat', 'HSL_H_', 'HSL_S_', 'HSL_L_', 'HSL_Range',
      'HSL_MinHue', 'HSL_MaxHue', 'HSL_HCol', 'HSL_SCol', 'HSL_LCol_', 'HSL_Col_Enabled',
      'RGB_R_', 'RGB_G', 'RGB_B', 'RGB_Range', 'UserFilter_Values', 'Equalization_ThresholdDown',
      'Equalization_ThresholdUp', 'Equalization_EqDown', 'Equalization_EqUp'], ALWAYS, 'iiiiiiiiiiiibiiiiFrrrr'),
    (['Equalization_AutoEqualize'], 10000, 'b'),
    (['Equalization_Gray', 'Equalization_Blue', 'Equalization_Green', 'Equalization_Red'], 10004, 'bbbb'),
    (['BumpMap_Left', 'BumpMap_Top', 'BumpMap_Width', 'BumpMap_Height', 'BumpMap_Col', 'BumpMap_Src',
      'BumpMap_Auto', 'GradientMap_Col1', 'GradientMap_Col2', 'GradientMap_ColorsNum'], ALWAYS, 'iiiiribiii'),
    (['OtherEffect_Method'], 11300, 'i'),
    (['EfValue1', 'EfValue2', 'EfValue3', 'EfColor', 'Morph_Filter', 'Morph_WinSize', 'Rotate_Angle'], ALWAYS,
     'iiiiiid'),
    (['Rotate_AndCrop', 'Rotate_CropAlgorithm'], 10300, 'be'),
    (['Rotate_BackgroundColor', 'Rotate_Antialias'], 11300, 'ie'),
    (['Flip_Horz', 'Flip_Vert'], 10003, 'bb'),
    (['Sharpen_Sharpen', 'Sharpen_Size'], ALWAYS, 'ii'),
    (['Sharpen_AutoSharp'], 11300, 'b'),
    (['Smooth_Method'], 11300, 'i'),
    (['Smooth_Strength'], 10300, 'i'),
    (['FFT_Left', 'FFT_Top', 'FFT_Right', 'FFT_Bottom', 'FFT_GrayScale'], ALWAYS, 'iiiib'),
    (['FFT_Selection'], ALWAYS, 'S'),
    (['AutoEnhance_Method'], 11300, 'i'),
    (['AutoEnhance1_Slope', 'AutoEnhance1_Range'], 10004, 'ii'),
    (['AutoEnhance1_Quality'], 10006, 'i'),
    (['AutoEnhance3_Gamma', 'AutoEnhance3_Saturation'], 10004, 'di'),
    (['Crop_Left', 'Crop_Top', 'Crop_Right', 'Crop_Bottom', 'Crop_BackgroundColor'], 10004, 'iiiii'),
    (['ColorCurve_CurvePoints', 'ColorCurve_Channel'], 10005, 'Ce'),
    (['Levels_Shadow_', 'Levels_MidTone', 'Levels_Highlight', 'Levels_OutShadow', 'Levels_OutHighlight',
      'Levels_Channel'], 10007, 'BBBBBi'),
    (['REPLACECOLOR_H', 'REPLACECOLOR_S', 'REPLACECOLOR_L', 'REPLACECOLOR_COLOR', 'REPLACECOLOR_FUZZINESS'],
     10300, 'iiiri'),
]


def _pack(code, v, ver, op_raw=None):
    if code == 'i':
        return struct.pack('<i', wrap32(v))
    if code == 'e':
        return struct.pack('<I', v & 0xFFFFFFFF)
    if code in 'bB':
        return struct.pack('<B', int(v) & 0xFF)
    if code == 'd':
        return struct.pack('<d', v)
    if code == 'w':
        return struct.pack('<d', v) if ver >= 11300 else struct.pack('<f', v)
    if code == 'q':
        return struct.pack('<I', v) if ver >= 11300 else struct.pack('<B', v)
    if code == 'r':
        r, g, b = v
        return bytes([b, g, r])
    if code == 'F':
        m, d = v
        return struct.pack('<10i', *[m[i // 3][i % 3] for i in range(9)], d)
    if code == 'S':
        return struct.pack('<i', len(v)) + v
    if code == 'C':
        b = v.encode('latin-1')
        return struct.pack('<i', len(b)) + b
    raise ValueError(code)


def effect_bytes(e, ver=11300, tag=b'IEPREVS', trailer=42, raw=None):
    """Effect stream at version `ver` (older layouts written the way the
    reader expects them; ver < 10000 = version-less layout, no version word).
    `raw` overrides field values with raw ints (e.g. an Operation of 300)."""
    raw = raw or {}
    out = b''
    if ver >= 10000:
        out += struct.pack('<i', ver)
    if ver >= 11300:
        out += struct.pack('<i', len(tag)) + tag
    for fields, cond, codes in LAYOUT:
        if cond is not None and (ver < 10000 or ver < cond):
            continue
        for f, c in zip(fields, codes):
            out += _pack(c, raw.get(f, e[f]), ver)
    if ver >= 11300:
        out += struct.pack('<i', trailer)
    return out


def chain_bytes(effects_bytes, ver=11300, tag=b'IECHAIN', count=None, trailer=42):
    n = len(effects_bytes) if count is None else count
    return (struct.pack('<i', len(tag)) + tag + struct.pack('<ii', ver, n) + b''.join(effects_bytes)
            + struct.pack('<i', trailer))


class StreamError(Exception):
    pass


class Reader:
    def __init__(self, buf):
        self.buf, self.pos = buf, 0

    def take(self, n):
        """A read past the end delivers nothing (field unchanged)."""
        if n < 0 or self.pos + n > len(self.buf):
            self.pos = len(self.buf)
            return None
        b = self.buf[self.pos:self.pos + n]
        self.pos += n
        return b

    def i32(self):
        b = self.take(4)
        return None if b is None else struct.unpack('<i', b)[0]

    def string(self):
        n = self.i32()
        if n is None or n <= 0:
            return b''
        b = self.take(n)
        return b'' if b is None else b


def _unpack(r, code, ver, cur):
    size = {'i': 4, 'e': 4, 'b': 1, 'B': 1, 'd': 8, 'r': 3, 'F': 40}.get(code)
    if code == 'w':
        size = 8 if ver >= 11300 else 4
    if code == 'q':
        size = 4 if ver >= 11300 else 1
    if code == 'S':
        # emptied, then N and at most what remains
        if len(r.buf) - r.pos < 4:
            return b''
        n = r.i32()
        if n <= 0:
            return b''
        b = r.buf[r.pos:r.pos + n]
        r.pos += len(b)
        return b
    if code == 'C':
        n = r.i32()
        if n is None:
            return cur
        if n <= 0:
            return ''
        b = r.take(n)
        return cur if b is None else b.decode('latin-1')
    b = r.take(size)
    if b is None:
        return cur
    if code == 'i':
        return struct.unpack('<i', b)[0]
    if code in 'e':
        return b[0]
    if code == 'q':
        return b[0]
    if code in 'bB':
        return b[0] if code == 'B' else (b[0] != 0)
    if code == 'd':
        return struct.unpack('<d', b)[0]
    if code == 'w':
        return struct.unpack('<d', b)[0] if ver >= 11300 else ('raw4', b)
    if code == 'r':
        return (b[2], b[1], b[0])
    if code == 'F':
        v = struct.unpack('<10i', b)
        return ([list(v[0:3]), list(v[3:6]), list(v[6:9])], v[9])


def read_effect(r, e):
    start = r.pos
    V = r.i32()
    if V is None:
        V = 0
    if V < 10000:
        # The version-less layout has no version word: read again from the
        # effect's first byte.  (Taken literally, "position 0" would be the
        # start of the whole chain stream and garble every such chain.)
        r.pos = start
    if V >= 11300:
        if r.string() != b'IEPREVS':
            raise StreamError('Invalid TIEImageEffect stream')
    for fields, cond, codes in LAYOUT:
        if cond is not None and (V < 10000 or V < cond):
            continue
        for f, c in zip(fields, codes):
            e[f] = _unpack(r, c, V, e[f])
    if V < 11300:
        e['Operation'] = 1
    if V < 10004:
        e['Resize_Height'] = e['Resize_Width']
        e['Resize_MaintainAR'] = e['Resize_ByPercent'] = True
    if V >= 11300 and r.i32() != 42:
        raise StreamError('File stream is corrupt')


def read_chain(buf):
    """Returns (effects, error message or None)."""
    r = Reader(buf)
    if r.string() != b'IECHAIN':
        return [], 'Invalid TIEImageEffectsList stream'
    ver = r.i32()
    if ver is None or ver < 11000:
        return [], 'File stream is corrupt'
    n = r.i32()
    if n is None or n < 0 or n > 100000:
        return [], 'File stream is corrupt'
    out = []
    for _ in range(n):
        e = new_effect()
        try:
            read_effect(r, e)
            out.append(e)
        except StreamError:
            pass
    if r.i32() != 42:
        return out, 'File stream is corrupt'
    return out, None
