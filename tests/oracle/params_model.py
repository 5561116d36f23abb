"""Independent model of the output parameter set stream: fresh values, the
writer at any version (the way each version lays the fields out) and the
field-by-field text that `params show` prints."""
import struct
import time

# (name, code, first version holding it, fresh value)
# codes: A ansi string, W wide string, i int32, b bool, e enum byte, d double, c colour (r, g, b),
# L string list, B byte block, P palette, M marker list, I IPTC list, D DICOM tags,
# S ICO sizes (32 pairs), T ICO bit counts (32 ints), U 4 doubles, R retired 4 bytes,
# F FileType, X ICO/CUR index (8 skipped bytes at version 0), Y frame delay (int32 below 45), H PDF text
BLACK, WHITE = (0, 0, 0), (255, 255, 255)
FIELDS = [
    ('Dictionary', 'W', 51, '{}'), ('Metadata', 'B', 43, b''),
    ('FileName', 'A', 0, ''), ('FileType', 'F', 0, 0), ('BitsPerSample', 'i', 0, 0),
    ('SamplesPerPixel', 'i', 0, 0), ('Width', 'i', 0, 0), ('Height', 'i', 0, 0),
    ('LoadToWidth', 'i', 100, 0), ('LoadToHeight', 'i', 100, 0), ('AutoScaleImport', 'b', 100, False),
    ('DpiX', 'i', 0, 0), ('DpiY', 'i', 0, 0), ('ColorMap', 'P', 0, []),
    ('ImageIndex', 'i', 25, 0), ('ImageCount', 'i', 25, 0), ('GetThumbnail', 'b', 25, False),
    ('GetMetaData', 'b', 80, True), ('EnableAdjustOrientation', 'b', 38, False), ('IsResource', 'b', 44, False),
    ('TIFF_Compression', 'e', 0, 0), ('TIFF_ImageIndex', 'i', 0, 0), ('TIFF_PhotometInterpret', 'e', 0, 2),
    ('TIFF_PlanarConf', 'i', 0, 1), ('TIFF_NewSubfileType', 'i', 47, 0), ('TIFF_XPos', 'i', 0, 0),
    ('TIFF_YPos', 'i', 0, 0), ('TIFF_DocumentName', 'A', 0, ''), ('TIFF_ImageDescription', 'A', 0, ''),
    ('TIFF_PageName', 'A', 0, ''), ('TIFF_PageNumber', 'i', 0, -1), ('TIFF_PageCount', 'i', 0, -1),
    ('TIFF_ImageCount', 'i', 4, 0), ('TIFF_Orientation', 'i', 6, 1), ('TIFF_JPEGQuality', 'i', 10, 80),
    ('TIFF_JPEGColorSpace', 'e', 16, 2), ('TIFF_FillOrder', 'i', 26, 1), ('TIFF_ZIPCompression', 'i', 30, 1),
    ('TIFF_SubIndex', 'i', 31, -1), ('TIFF_ByteOrder', 'e', 32, 1), ('TIFF_GetTile', 'i', 40, -1),
    ('TIFF_StripCount', 'i', 46, 0), ('TIFF_BigTIFF', 'b', 51, False), ('TIFF_Normalize32fImages', 'b', 90, True),
    ('TIFF_PhotoshopImageResources', 'B', 50, b''), ('TIFF_PhotoshopImageSourceData', 'B', 50, b''),
    ('GIF_Version', 'A', 0, 'GIF89a'), ('GIF_ImageIndex', 'i', 0, 0), ('GIF_XPos', 'i', 0, 0),
    ('GIF_YPos', 'i', 0, 0), ('GIF_DelayTime', 'i', 0, 0), ('GIF_FlagTranspColor', 'b', 0, False),
    ('GIF_TranspColor', 'c', 0, BLACK), ('GIF_Interlaced', 'b', 0, False), ('GIF_WinWidth', 'i', 0, 0),
    ('GIF_WinHeight', 'i', 0, 0), ('GIF_Background', 'c', 0, BLACK), ('GIF_Ratio', 'i', 0, 0),
    ('GIF_ImageCount', 'i', 4, 0), ('GIF_Comments', 'L', 9, []), ('GIF_Action', 'e', 12, 2),
    ('GIF_RAWLoad', 'b', 49, False),
    ('JPEG_ColorSpace', 'e', 0, 2), ('JPEG_Quality', 'i', 0, 80), ('JPEG_DCTMethod', 'e', 0, 0),
    ('JPEG_OptimalHuffman', 'b', 0, False), ('JPEG_Smooth', 'i', 0, 0), ('JPEG_Progressive', 'b', 0, False),
    ('JPEG_Scale', 'e', 1, 1), ('JPEG_MarkerList', 'M', 4, []), ('OriginalWidth', 'i', 7, 0),
    ('OriginalHeight', 'i', 7, 0), ('JPEG_EnableAdjustOrientation', 'b', 20, False),
    ('JPEG_GetExifThumbnail', 'b', 20, False), ('JPEG_CromaSubsampling', 'e', 39, 1),
    ('J2000_ColorSpace', 'e', 8, 1), ('J2000_Rate', 'd', 8, 0.95), ('J2000_ScalableBy', 'e', 8, 0),
    ('J2000_SubSamplingH', 'i', 83, 1), ('J2000_SubSamplingV', 'i', 83, 1), ('J2000_Reduce', 'i', 83, 0),
    ('J2000_Quality', 'd', 83, 100.0),
    ('PCX_Version', 'i', 0, 5), ('PCX_Compression', 'e', 0, 1), ('BMP_Version', 'e', 0, 1),
    ('BMP_Compression', 'e', 0, 0), ('BMP_HandleTransparency', 'b', 28, False),
    ('ICO_ImageIndex', 'X', 0, 0), ('ICO_Background', 'c', 3, WHITE), ('ICO_Sizes', 'S', 11, [(0, 0)] * 32),
    ('ICO_BitCount', 'T', 11, [0] * 32), ('ICO_Format', 'e', 87, 0),
    ('CUR_ImageIndex', 'X', 0, 0), ('CUR_XHotSpot', 'i', 1, 0), ('CUR_YHotSpot', 'i', 1, 0),
    ('CUR_Background', 'c', 3, WHITE),
    ('PNG_Interlaced', 'b', 0, False), ('PNG_Background', 'c', 0, BLACK), ('PNG_Filter', 'e', 0, 0),
    ('PNG_Compression', 'i', 0, 5), ('PNG_TextKeys', 'L', 23, []), ('PNG_TextValues', 'L', 23, []),
    ('DICOM_Tags', 'D', 37, []), ('DICOM_WindowCenterOffset', 'd', 48, 0.0), ('DICOM_Range', 'e', 48, 0),
    ('DICOM_Compression', 'e', 50, 1), ('DICOM_JPEGQuality', 'i', 50, 80), ('DICOM_J2000Rate', 'd', 50, 0.07),
    ('DICOM_RescaleIntercept', 'd', 52, 0.0), ('DICOM_RescaleSlope', 'd', 52, 1.0),
    ('DICOM_WindowCenter', 'd', 62, 0.0), ('DICOM_WindowWidth', 'd', 62, 0.0),
    ('DICOM_ContainsImage', 'b', 91, True),
    ('PSD_LoadLayers', 'b', 27, False), ('PSD_ReplaceLayers', 'b', 34, True),
    ('PSD_HasPremultipliedAlpha', 'b', 36, False), ('PSD_LargeDocumentFormat', 'b', 51, False),
    ('PSD_SelectLayer', 'A', 51, ''), ('PSD_HasMergedImage', 'b', 76, True),
    ('HDP_ImageQuality', 'd', 41, 0.9), ('HDP_Lossless', 'b', 41, False),
    ('TGA_XPos', 'i', 3, 0), ('TGA_YPos', 'i', 3, 0), ('TGA_Compressed', 'b', 3, True),
    ('TGA_Descriptor', 'A', 3, ''), ('TGA_Author', 'A', 3, ''), ('TGA_Date', 'd', 3, None),
    ('TGA_ImageName', 'A', 3, ''), ('TGA_Background', 'c', 3, BLACK), ('TGA_AspectRatio', 'd', 3, 1.0),
    ('TGA_Gamma', 'd', 3, 2.2), ('TGA_GrayLevel', 'b', 3, False),
    ('IPTC_Info', 'I', 4, []), ('PXM_Comments', 'L', 5, []), ('AVI_FrameCount', 'i', 6, 0),
    ('AVI_FrameDelayTime', 'Y', 6, 0.0),
    ('PS_PaperWidth', 'i', 14, 595), ('PS_PaperHeight', 'i', 14, 842), ('PS_Compression', 'e', 14, 1),
    ('PS_Title', 'A', 14, 'No Title'), ('PDF_PaperWidth', 'i', 14, 595), ('PDF_PaperHeight', 'i', 14, 842),
    ('PDF_PageMargin', 'i', 76, 0), ('PDF_Compression', 'e', 14, 2),
    ('PDF_Title', 'H', 15, ''), ('PDF_Author', 'H', 15, ''), ('PDF_Subject', 'H', 15, ''),
    ('PDF_Keywords', 'H', 15, ''), ('PDF_Creator', 'H', 15, ''), ('PDF_Producer', 'H', 15, ''),
    ('PDF_CreateDate', 'H', 101, ''), ('PDF_ModifyDate', 'H', 101, ''),
    ('#retired', 'R', 18, None),
    ('ImageAnnot', 'B', 51, b''), ('InputICC', 'B', 17, b''), ('OutputICC', 'B', 17, b''),
    ('DefaultICC', 'B', 33, b''),
    ('RAW_HalfSize', 'b', 18, False), ('RAW_Gamma', 'd', 18, 2.222), ('RAW_GammaToeSlope', 'd', 76, 4.5),
    ('RAW_Bright', 'd', 18, 1.0), ('RAW_AutoBright', 'b', 76, True), ('RAW_Highlight', 'e', 76, 0),
    ('RAW_RedScale', 'd', 18, 1.0), ('RAW_BlueScale', 'd', 18, 1.0), ('RAW_Interpolation', 'e', 76, 0),
    ('RAW_QuickInterpolate', 'b', 18, True), ('RAW_UseAutoWB', 'b', 18, False), ('RAW_UseCameraWB', 'b', 18, False),
    ('RAW_FourColorRGB', 'b', 18, False), ('RAW_OutputColorSpace', 'e', 80, 1),
    ('RAW_GetEmbeddedJpeg', 'b', 80, False), ('RAW_UserWhiteBalance', 'U', 80, [0.0] * 4),
    ('RAW_EmbeddedJpegMinWidth', 'i', 91, 800), ('RAW_EmbeddedJpegMinHeight', 'i', 91, 800),
    ('RAW_EmbeddedJpegLoading', 'e', 91, 0), ('RAW_Camera', 'A', 18, ''), ('RAW_GetExifThumbnail', 'b', 18, False),
    ('RAW_AutoAdjustColors', 'b', 22, False), ('RAW_ExtraParams', 'A', 35, ''),
    ('RAW_FallbackToEmbeddedJpeg', 'b', 103, True),
    ('MEDIAFILE_FrameCount', 'i', 21, 0), ('MEDIAFILE_FrameDelayTime', 'Y', 21, 0.0),
    ('BMPRAW_ChannelOrder', 'e', 23, 0), ('BMPRAW_Planes', 'e', 23, 0), ('BMPRAW_RowAlign', 'i', 23, 8),
    ('BMPRAW_HeaderSize', 'i', 23, 0), ('BMPRAW_DataFormat', 'e', 42, 0),
    ('IEN_Compression', 'i', 70, -1), ('IEN_Description', 'W', 70, ''), ('IEN_LayerCount', 'i', 70, 0),
    ('IEN_Version', 'i', 70, 0), ('IEN_GetThumbnail', 'b', 70, False), ('IEN_StoreBackground', 'b', 81, True),
    ('SVG_ImageCompression', 'i', 70, 8),
    ('WIC_CodecInfo_Name', 'W', 82, ''), ('WIC_CodecInfo_Author', 'W', 82, ''),
    ('WIC_CodecInfo_Version', 'W', 82, ''),
]
CODE = {n: c for n, c, _, _ in FIELDS}


def fresh():
    p = {}
    for n, c, _, d in FIELDS:
        p[n] = d
    p['TGA_Date'] = time.time() / 86400.0 + 25569.0  # days since 1899-12-30
    return p


def holds(name, first, v):
    if name == '#retired':
        return 17 < v < 115
    if name in ('PDF_Title', 'PDF_Author', 'PDF_Subject', 'PDF_Keywords', 'PDF_Creator', 'PDF_Producer'):
        return v > 14
    return v >= first


def ansi(s):
    b = s.encode('latin-1')
    return struct.pack('<i', len(b)) + b


def wide(s):
    b = s.encode('utf-16-le')
    return struct.pack('<i', len(b) // 2) + b


def block(b):
    return struct.pack('<i', len(b)) + b


def colour(c):
    r, g, b = c
    return bytes([b, g, r])


def dicom_block(tags, ver=3):
    """tags: list of (group, element, vr, data[, [child tag lists]]); ver 0 is the empty block."""
    if ver == 0:
        return b'\x00'
    out = bytes([ver]) + struct.pack('<i', len(tags))
    for t in tags:
        g, el, vr, data = t[:4]
        children = t[4] if len(t) > 4 else []
        head = bytearray(b'\xEE' * 32)  # unused bytes carry anything
        struct.pack_into('<HHB', head, 0, g, el, vr)
        struct.pack_into('<i', head, 16, len(data))
        out += bytes(head) + data
        if ver >= 2:
            out += struct.pack('<i' if ver == 3 else '<B', len(children))
            out += b''.join(dicom_block(c, ver) for c in children)
    return out


def encode(name, code, val, v):
    if code == 'A':
        return ansi(val)
    if code == 'W':
        return wide(val)
    if code == 'i':
        return struct.pack('<i', val)
    if code in 'be':
        return struct.pack('<B', int(val))
    if code == 'd':
        return struct.pack('<d', val)
    if code == 'c':
        return colour(val)
    if code == 'L':
        return struct.pack('<i', len(val)) + b''.join(ansi(s) for s in val)
    if code == 'B':
        return block(val)
    if code == 'P':
        return struct.pack('<i', len(val)) + b''.join(colour(c) for c in val)
    if code == 'M':
        return b'\x00' + struct.pack('<i', len(val)) + b''.join(
            struct.pack('<Bi', t, len(d)) + d for t, d in val)
    if code == 'I':
        return struct.pack('<ii', 0, len(val)) + b''.join(
            struct.pack('<iii', rec, ds, len(d)) + d for rec, ds, d in val)
    if code == 'D':
        if isinstance(val, tuple):  # (block version, tags)
            return dicom_block(val[1], val[0])
        return dicom_block(val)
    if code == 'S':
        return b''.join(struct.pack('<ii', w, h) for w, h in val)
    if code == 'T':
        return struct.pack('<32i', *val)
    if code == 'U':
        return struct.pack('<4d', *val)
    if code == 'R':
        return b'\xAB\xCD\xEF\x01'
    if code == 'F':
        return struct.pack('<i', val) if v > 1 else struct.pack('<B', val)
    if code == 'X':
        return struct.pack('<i', val) if v > 0 else b'\x00' * 8
    if code == 'Y':
        return struct.pack('<d', val) if v >= 45 else struct.pack('<i', int(val))
    if code == 'H':
        return wide(val) if v > 100 else ansi(val)
    raise ValueError(code)


def write(p, v=115, magic=b'IEIOPARAMSMAGIC'):
    out = struct.pack('<i', len(magic)) + magic + struct.pack('<i', v)
    for name, code, first, _ in FIELDS:
        if holds(name, first, v):
            out += encode(name, code, p[name], v)
    return out


def after_read(p, v):
    """The values a fresh set shows after reading a stream written from p at version v."""
    q = fresh()
    for name, code, first, _ in FIELDS:
        if holds(name, first, v):
            q[name] = p[name]
            if code == 'Y' and v < 45:
                q[name] = float(int(p[name]))
    if v < 3:
        q['TGA_Date'] = None  # the reader's own "now"
    if v == 0:
        q['ICO_ImageIndex'] = q['CUR_ImageIndex'] = q['CUR_XHotSpot'] = q['CUR_YHotSpot'] = 0
    return q


def fmt_double(x):
    s = repr(float(x))
    return s[:-2] if s.endswith('.0') else s
