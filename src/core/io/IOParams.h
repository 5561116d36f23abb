#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Color.h"

namespace tavelo {

class TStream;

// File kinds known to the input/output layer (stored as int32 in a parameter set).
enum TIOFileType : int32_t {
    ioUnknown = 0,
    ioTIFF = 1,
    ioGIF = 2,
    ioJPEG = 3,
    ioPCX = 4,
    ioBMP = 5,
    ioICO = 6,
    ioCUR = 7,
    ioPNG = 8,
    ioTGA = 11,
    ioPXM = 12,
    ioJ2K = 13,
    ioJP2 = 14,
    ioPS = 17,
    ioPDF = 18,
    ioRAW = 20,
    ioPSD = 24,
    ioDICOM = 28,
    ioHDP = 29,
    ioWEBP = 30,
    ioPPM = 31,
    ioPGM = 32,
    ioPBM = 33,
    // Beyond the image library's own list.
    ioHEIF = 34,
    ioAVIF = 35,
    ioJXL = 36,
};

// Enumerations: the ordinal is what the stream stores (one byte).
enum TIOTIFFCompression : uint8_t {
    ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW,
    ioTIFF_OLDJPEG, ioTIFF_JPEG, ioTIFF_PACKBITS, ioTIFF_ZIP, ioTIFF_DEFLATE, ioTIFF_UNKNOWN
};
enum TIOTIFFPhotometInterpret : uint8_t {
    ioTIFF_WHITEISZERO, ioTIFF_BLACKISZERO, ioTIFF_RGB, ioTIFF_RGBPALETTE, ioTIFF_TRANSPMASK, ioTIFF_CMYK,
    ioTIFF_YCBCR, ioTIFF_CIELAB
};
enum TIOByteOrder : uint8_t { ioBigEndian, ioLittleEndian };
enum TIOJPEGColorspace : uint8_t { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
enum TIOJPEGDctMethod : uint8_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TIOJPEGScale : uint8_t { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
enum TIOJPEGCromaSubsampling : uint8_t { ioJPEG_MEDIUM, ioJPEG_HIGH, ioJPEG_NONE };
enum TIEGIFAction : uint8_t { ioGIF_None, ioGIF_DontRemove, ioGIF_DrawBackground, ioGIF_RestorePrev };
enum TIOJ2000ColorSpace : uint8_t { ioJ2000_GRAYLEV, ioJ2000_RGB, ioJ2000_YCbCr };
enum TIOJ2000ScalableBy : uint8_t { ioJ2000_Rate, ioJ2000_Resolution };
enum TIOPCXCompression : uint8_t { ioPCX_UNCOMPRESSED, ioPCX_RLE };
enum TIOBMPVersion : uint8_t { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2, ioBMP_V3, ioBMP_V4, ioBMP_V5 };
enum TIOBMPCompression : uint8_t { ioBMP_UNCOMPRESSED, ioBMP_RLE };
enum TIOICOFormat : uint8_t { ieifICO, ieifPNG };
enum TIOPNGFilter : uint8_t {
    ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_PAETH, ioPNG_FILTER_UP, ioPNG_FILTER_AVG, ioPNG_FILTER_ALL
};
enum TIEDicomRange : uint8_t { iedrAdjust, iedrSetBlackWhite };
enum TIEDicomCompression : uint8_t {
    iedcUncompressed_Implicit, iedcUncompressed, iedcUncompressed_BE, iedcRLE, iedcLSJPEG1, iedcLSJPEG2, iedcJPEG,
    iedcJPEG12Bit, iedcJPEG2000, iedcLosslessJPEG2000, iedcMPEG
};
enum TIEDicomTagType : uint8_t {
    dvAE, dvAS, dvAT, dvCS, dvDA, dvDS, dvDT, dvFD, dvFL, dvIS, dvLO, dvLT, dvOB, dvOF, dvOW, dvPN, dvSH, dvSL,
    dvSQ, dvSS, dvST, dvTM, dvUI, dvUL, dvUN, dvUR, dvUS, dvUT, dvUSorSS, dvUnknown
};
enum TIOPSCompression : uint8_t { ioPS_RLE, ioPS_G4FAX, ioPS_G3FAX2D, ioPS_JPEG };
enum TIOPDFCompression : uint8_t { ioPDF_UNCOMPRESSED, ioPDF_RLE, ioPDF_G4FAX, ioPDF_G3FAX2D, ioPDF_JPEG, ioPDF_LZW };
enum TIERAWHighlight : uint8_t {
    ieRAWHighlightClip, ieRAWHighlightUnclip, ieRAWHighlightBlend, ieRAWHighlightRebuild1, ieRAWHighlightRebuild2,
    ieRAWHighlightRebuild3, ieRAWHighlightRebuild4, ieRAWHighlightRebuild5, ieRAWHighlightRebuild6,
    ieRAWHighlightRebuild7
};
enum TIERAWInterpolation : uint8_t {
    ieRAWInterpolationLinear, ieRAWInterpolationVNG, ieRAWInterpolationPPG, ieRAWInterpolationAHD,
    ieRAWInterpolationDCB
};
enum TIERAWOutputColorSpace : uint8_t { iercsRAW, iercsSRGB, iercsADOBE, iercsWIDE, iercsPROPHOTO, iercsXYZ };
enum TIERAWEmbeddedJpegLoading : uint8_t { ierlDefault, ierlScaled, ierlWIC };
enum TIOBMPRAWChannelOrder : uint8_t { coRGB, coBGR };
enum TIOBMPRAWPlanes : uint8_t { plInterleaved, plPlanar };
enum TIOBMPRAWDataFormat : uint8_t { dfBinary, dfTextDecimal, dfTextHex };

// One extra JPEG marker segment to write.
struct TIEJpegMarker {
    uint8_t Type = 0;
    std::string Data;
    friend bool operator==(const TIEJpegMarker&, const TIEJpegMarker&) = default;
};

// One IPTC IIM item: record, dataset and its data.
struct TIEIPTCItem {
    int32_t Record = 0;
    int32_t DataSet = 0;
    std::string Data;
    friend bool operator==(const TIEIPTCItem&, const TIEIPTCItem&) = default;
};

struct TIEDicomTag;
// A list of DICOM tags; a tag may own nested lists (sequence items).
struct TIEDicomTags {
    std::vector<TIEDicomTag> Tags;
    friend bool operator==(const TIEDicomTags&, const TIEDicomTags&);
};
struct TIEDicomTag {
    uint16_t Group = 0;
    uint16_t Element = 0;
    TIEDicomTagType DataType = dvUnknown;
    std::string Data;
    std::vector<TIEDicomTags> Children;
    friend bool operator==(const TIEDicomTag&, const TIEDicomTag&) = default;
};
inline bool operator==(const TIEDicomTags& a, const TIEDicomTags& b) { return a.Tags == b.Tags; }

// One TIFF/EXIF directory entry, its value bytes kept little-endian.
struct TIETiffTag {
    uint16_t Tag = 0;
    uint16_t Type = 0;  // TIFF field type (1 BYTE .. 12 DOUBLE)
    uint32_t Count = 0;
    std::string Data;   // Count * size of Type bytes
    friend bool operator==(const TIETiffTag&, const TIETiffTag&) = default;
};

// The EXIF data of an image: the main directory and its EXIF, GPS and
// interoperability sub-directories (without the pointer tags themselves).
struct TIEExifData {
    std::vector<TIETiffTag> Main;
    std::vector<TIETiffTag> Exif;
    std::vector<TIETiffTag> Gps;
    std::vector<TIETiffTag> Interop;
    bool Empty() const { return Main.empty() && Exif.empty() && Gps.empty() && Interop.empty(); }
    void Clear() { *this = TIEExifData(); }
    friend bool operator==(const TIEExifData&, const TIEExifData&) = default;
};

struct TIEWICCodecInfo {
    std::u16string Name;
    std::u16string Author;
    std::u16string Version;
    friend bool operator==(const TIEWICCodecInfo&, const TIEWICCodecInfo&) = default;
};

// Everything the input/output layer knows about one image file or one planned
// output: geometry, every format's options, camera-RAW settings and metadata.
// Text fields hold UTF-8 (wide fields UTF-16); the stream converts ANSI
// fields to and from Windows-1252.
class TIOParams {
public:
    TIOParams();  // a fresh set with the documented defaults

    // Stream layout written by this program.
    static constexpr int32_t kCurrentVersion = 115;
    static constexpr const char* kMagic = "IEIOPARAMSMAGIC";

    // Restores the fresh-set values. (The RAW panel's defaults are SetRAWDefaults in ImageIO.h.)
    void SetDefaults();

    // Writes the current layout at the stream's position.
    void SaveToStream(TStream& stream) const;
    // Writes an older layout (what older program versions wrote); used to
    // check that such streams still read. Fields the layout lacks are left out.
    void SaveToStreamAsVersion(TStream& stream, int32_t version) const;
    // Reads one stream from the current position. On any error (wrong magic,
    // damaged or truncated data) throws EIEException and leaves the set unchanged.
    void LoadFromStream(TStream& stream, bool checkMagicString = true);
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName, bool checkMagicString = true);

    // The metadata block of the stream: a TIFF byte stream without image data.
    std::string MetaDataBlock() const;
    // Parses a TIFF byte stream into EXIF_Data (and, without EXIF data, the
    // description and resolution fields). Throws EIEException when malformed.
    void ReadMetaDataBlock(const std::string& block);

    // --- general ---
    std::u16string Dictionary = u"{}";  // opaque JSON text, written back as read
    std::string FileName;
    int32_t FileType = ioUnknown;
    int32_t BitsPerSample = 0;
    int32_t SamplesPerPixel = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t LoadToWidth = 0;
    int32_t LoadToHeight = 0;
    bool AutoScaleImport = false;
    int32_t DpiX = 0;
    int32_t DpiY = 0;
    std::vector<TRGB> ColorMap;  // ColorMapCount = its size
    int32_t ImageIndex = 0;
    int32_t ImageCount = 0;
    bool GetThumbnail = false;
    bool GetMetaData = true;
    bool EnableAdjustOrientation = false;
    bool IsResource = false;
    int32_t OriginalWidth = 0;
    int32_t OriginalHeight = 0;

    // --- metadata ---
    TIEExifData EXIF_Data;
    bool EXIF_HasEXIFData() const { return !EXIF_Data.Empty(); }

    // --- TIFF ---
    TIOTIFFCompression TIFF_Compression = ioTIFF_UNCOMPRESSED;
    int32_t TIFF_ImageIndex = 0;
    TIOTIFFPhotometInterpret TIFF_PhotometInterpret = ioTIFF_RGB;
    int32_t TIFF_PlanarConf = 1;
    int32_t TIFF_NewSubfileType = 0;
    int32_t TIFF_XPos = 0;
    int32_t TIFF_YPos = 0;
    std::string TIFF_DocumentName;
    std::string TIFF_ImageDescription;
    std::string TIFF_PageName;
    int32_t TIFF_PageNumber = -1;
    int32_t TIFF_PageCount = -1;
    int32_t TIFF_ImageCount = 0;
    int32_t TIFF_Orientation = 1;
    int32_t TIFF_JPEGQuality = 80;
    TIOJPEGColorspace TIFF_JPEGColorSpace = ioJPEG_YCbCr;
    int32_t TIFF_FillOrder = 1;
    int32_t TIFF_ZIPCompression = 1;
    int32_t TIFF_SubIndex = -1;
    TIOByteOrder TIFF_ByteOrder = ioLittleEndian;
    int32_t TIFF_GetTile = -1;
    int32_t TIFF_StripCount = 0;
    bool TIFF_BigTIFF = false;
    bool TIFF_Normalize32fImages = true;
    std::string TIFF_PhotoshopImageResources;
    std::string TIFF_PhotoshopImageSourceData;

    // --- GIF ---
    std::string GIF_Version = "GIF89a";
    int32_t GIF_ImageIndex = 0;
    int32_t GIF_XPos = 0;
    int32_t GIF_YPos = 0;
    int32_t GIF_DelayTime = 0;
    bool GIF_FlagTranspColor = false;
    TRGB GIF_TranspColor{};
    bool GIF_Interlaced = false;
    int32_t GIF_WinWidth = 0;
    int32_t GIF_WinHeight = 0;
    TRGB GIF_Background{};
    int32_t GIF_Ratio = 0;
    int32_t GIF_ImageCount = 0;
    std::vector<std::string> GIF_Comments;
    TIEGIFAction GIF_Action = ioGIF_DrawBackground;
    bool GIF_RAWLoad = false;

    // --- JPEG ---
    TIOJPEGColorspace JPEG_ColorSpace = ioJPEG_YCbCr;
    int32_t JPEG_Quality = 80;
    TIOJPEGDctMethod JPEG_DCTMethod = ioJPEG_ISLOW;
    bool JPEG_OptimalHuffman = false;
    int32_t JPEG_Smooth = 0;
    bool JPEG_Progressive = false;
    TIOJPEGScale JPEG_Scale = ioJPEG_FULLSIZE;
    std::vector<TIEJpegMarker> JPEG_MarkerList;
    bool JPEG_EnableAdjustOrientation = false;
    bool JPEG_GetExifThumbnail = false;
    TIOJPEGCromaSubsampling JPEG_CromaSubsampling = ioJPEG_HIGH;

    // --- JPEG 2000 ---
    TIOJ2000ColorSpace J2000_ColorSpace = ioJ2000_RGB;
    double J2000_Rate = 0.95;
    TIOJ2000ScalableBy J2000_ScalableBy = ioJ2000_Rate;
    int32_t J2000_SubSamplingH = 1;
    int32_t J2000_SubSamplingV = 1;
    int32_t J2000_Reduce = 0;
    double J2000_Quality = 100.0;

    // --- PCX, BMP, ICO, CUR ---
    int32_t PCX_Version = 5;
    TIOPCXCompression PCX_Compression = ioPCX_RLE;
    TIOBMPVersion BMP_Version = ioBMP_BM3;
    TIOBMPCompression BMP_Compression = ioBMP_UNCOMPRESSED;
    bool BMP_HandleTransparency = false;
    int32_t ICO_ImageIndex = 0;
    TRGB ICO_Background{255, 255, 255};
    struct TIcoSize {
        int32_t cx = 0;
        int32_t cy = 0;
        friend bool operator==(const TIcoSize&, const TIcoSize&) = default;
    };
    std::array<TIcoSize, 32> ICO_Sizes{};
    std::array<int32_t, 32> ICO_BitCount{};
    TIOICOFormat ICO_Format = ieifICO;
    int32_t CUR_ImageIndex = 0;
    int32_t CUR_XHotSpot = 0;
    int32_t CUR_YHotSpot = 0;
    TRGB CUR_Background{255, 255, 255};

    // --- PNG ---
    bool PNG_Interlaced = false;
    TRGB PNG_Background{};
    TIOPNGFilter PNG_Filter = ioPNG_FILTER_NONE;
    int32_t PNG_Compression = 5;
    std::vector<std::string> PNG_TextKeys;
    std::vector<std::string> PNG_TextValues;

    // --- DICOM ---
    TIEDicomTags DICOM_Tags;
    double DICOM_WindowCenterOffset = 0;
    TIEDicomRange DICOM_Range = iedrAdjust;
    TIEDicomCompression DICOM_Compression = iedcUncompressed;
    int32_t DICOM_JPEGQuality = 80;
    double DICOM_J2000Rate = 0.07;
    double DICOM_RescaleIntercept = 0;
    double DICOM_RescaleSlope = 1.0;
    double DICOM_WindowCenter = 0;
    double DICOM_WindowWidth = 0;
    bool DICOM_ContainsImage = true;

    // --- PSD, HD Photo, TGA ---
    bool PSD_LoadLayers = false;
    bool PSD_ReplaceLayers = true;
    bool PSD_HasPremultipliedAlpha = false;
    bool PSD_LargeDocumentFormat = false;
    std::string PSD_SelectLayer;
    bool PSD_HasMergedImage = true;
    double HDP_ImageQuality = 0.9;
    bool HDP_Lossless = false;
    int32_t TGA_XPos = 0;
    int32_t TGA_YPos = 0;
    bool TGA_Compressed = true;
    std::string TGA_Descriptor;
    std::string TGA_Author;
    double TGA_Date = 0;  // days since 1899-12-30; the constructor sets now
    std::string TGA_ImageName;
    TRGB TGA_Background{};
    double TGA_AspectRatio = 1.0;
    double TGA_Gamma = 2.2;
    bool TGA_GrayLevel = false;

    // --- IPTC, PXM, AVI ---
    std::vector<TIEIPTCItem> IPTC_Info;
    std::vector<std::string> PXM_Comments;
    int32_t AVI_FrameCount = 0;
    double AVI_FrameDelayTime = 0;

    // --- PostScript, PDF ---
    int32_t PS_PaperWidth = 595;
    int32_t PS_PaperHeight = 842;
    TIOPSCompression PS_Compression = ioPS_G4FAX;
    std::string PS_Title = "No Title";
    int32_t PDF_PaperWidth = 595;
    int32_t PDF_PaperHeight = 842;
    int32_t PDF_PageMargin = 0;
    TIOPDFCompression PDF_Compression = ioPDF_G4FAX;
    std::u16string PDF_Title;
    std::u16string PDF_Author;
    std::u16string PDF_Subject;
    std::u16string PDF_Keywords;
    std::u16string PDF_Creator;
    std::u16string PDF_Producer;
    std::u16string PDF_CreateDate;
    std::u16string PDF_ModifyDate;

    // --- opaque annotation data, ICC profiles ---
    std::string ImageAnnot;
    std::string InputICCProfile;
    std::string OutputICCProfile;
    std::string DefaultICCProfile;

    // --- camera RAW ---
    bool RAW_HalfSize = false;
    double RAW_Gamma = 2.222;
    double RAW_GammaToeSlope = 4.5;
    double RAW_Bright = 1.0;
    bool RAW_AutoBright = true;
    TIERAWHighlight RAW_Highlight = ieRAWHighlightClip;
    double RAW_RedScale = 1.0;
    double RAW_BlueScale = 1.0;
    TIERAWInterpolation RAW_Interpolation = ieRAWInterpolationLinear;
    bool RAW_QuickInterpolate = true;
    bool RAW_UseAutoWB = false;
    bool RAW_UseCameraWB = false;
    bool RAW_FourColorRGB = false;
    TIERAWOutputColorSpace RAW_OutputColorSpace = iercsSRGB;
    bool RAW_GetEmbeddedJpeg = false;
    std::array<double, 4> RAW_UserWhiteBalance{};
    int32_t RAW_EmbeddedJpegMinWidth = 800;
    int32_t RAW_EmbeddedJpegMinHeight = 800;
    TIERAWEmbeddedJpegLoading RAW_EmbeddedJpegLoading = ierlDefault;
    std::string RAW_Camera;
    bool RAW_GetExifThumbnail = false;
    bool RAW_AutoAdjustColors = false;
    std::string RAW_ExtraParams;
    bool RAW_FallbackToEmbeddedJpeg = true;

    // --- media, raw bitmap, other containers ---
    int32_t MEDIAFILE_FrameCount = 0;
    double MEDIAFILE_FrameDelayTime = 0;
    TIOBMPRAWChannelOrder BMPRAW_ChannelOrder = coRGB;
    TIOBMPRAWPlanes BMPRAW_Planes = plInterleaved;
    int32_t BMPRAW_RowAlign = 8;
    int32_t BMPRAW_HeaderSize = 0;
    TIOBMPRAWDataFormat BMPRAW_DataFormat = dfBinary;
    int32_t IEN_Compression = -1;
    std::u16string IEN_Description;
    int32_t IEN_LayerCount = 0;
    int32_t IEN_Version = 0;
    bool IEN_GetThumbnail = false;
    bool IEN_StoreBackground = true;
    int32_t SVG_ImageCompression = 8;
    TIEWICCodecInfo WIC_CodecInfo;

    int32_t ColorMapCount() const { return int32_t(ColorMap.size()); }

    // Field access by name for the command line: the text forms of
    // 'params show'. Fields are listed in stream order.
    struct TFieldText {
        std::string Name;
        std::string Value;
    };
    std::vector<TFieldText> FieldTexts() const;
    // Sets one field from its text form; throws std::invalid_argument for an
    // unknown name, a field that has no text form, or an unparsable value.
    void SetFieldText(const std::string& name, const std::string& value);

    friend bool operator==(const TIOParams&, const TIOParams&) = default;
};

// Reads the directories of a TIFF/EXIF byte stream (main, EXIF, GPS,
// interoperability); throws EIEException when it is malformed.
TIEExifData ParseExifTiff(const std::string& tiff);

// Current local time as days since 1899-12-30.
double NowAsDateTime();

// Conversions between UTF-8 and the 8-bit code page of the stored ANSI strings.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

}  // namespace tavelo
