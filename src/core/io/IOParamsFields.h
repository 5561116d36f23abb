/*
 * Walks every field of a TIOParams in one fixed order and hands each field to a visitor method
 * chosen by the field's kind, so one list drives reading, writing and the text forms. The visitor
 * decides what happens to each value. A field is visited only when the layout version v passes its
 * threshold, so a stream laid down at version v is walked back in exactly the same sequence. Gated
 * fields sit at their stream position, not at the end, so moving a line or changing a threshold
 * shifts every later field for streams of the affected versions. FieldTexts and SetFieldText walk
 * the list at kCurrentVersion.
 */
#pragma once
// The field list of the parameter stream, in stream order, written once and
// walked by the reader, the writer and the text forms alike.
#include <cstdint>

#include "core/io/IOParams.h"

namespace tavelo::ioparams {

// Lets one Enum visitor method take every parameter enum by viewing the enum's single byte as
// uint8_t&, so a write through the reference lands directly in the enum field. The static_assert
// stops compilation if an enum grows beyond one byte, since a one-byte view would then cover only
// part of it.
template <class E>
inline uint8_t& En(E& e) {
    static_assert(sizeof(E) == 1);
    return reinterpret_cast<uint8_t&>(e);
}

// V provides: I32, I32Byte, Bool, Dbl, DblAsI32, Enum, Col, Ansi, Wide,
// AnsiWide, List, Block, ColorMap, Markers, Iptc, Dicom, IcoSizes, IcoBits,
// UserWB, Skip(n), Zero(int32&) (reader only), Meta(p).
// v is the layout version (already limited to the current one).
template <class V>
void VisitFields(TIOParams& p, int32_t v, V& x) {
    // The version gates decide what comes first: a version above 50 starts with Dictionary,
    // versions 43 to 50 start with the metadata block, and older streams start with FileName.
    if (v > 50) x.Wide("Dictionary", p.Dictionary);
    // Meta receives the whole parameter set rather than one field. The text Printer reports the
    // size of MetaDataBlock's output, and the Setter refuses it.
    if (v > 42) x.Meta(p);
    x.Ansi("FileName", p.FileName);
    // FileType is the same int32 in memory at every version. Only versions 0 and 1 visit it
    // through I32Byte, which lets the visitor handle the older form separately; both text visitors
    // treat the two forms alike.
    if (v > 1) x.I32("FileType", p.FileType);
    else x.I32Byte("FileType", p.FileType);
    x.I32("BitsPerSample", p.BitsPerSample);
    x.I32("SamplesPerPixel", p.SamplesPerPixel);
    x.I32("Width", p.Width);
    x.I32("Height", p.Height);
    // Fields added at version 100 sit between Height and DpiX, so a reader at v 99 goes from
    // Height straight to DpiX.
    if (v > 99) {
        x.I32("LoadToWidth", p.LoadToWidth);
        x.I32("LoadToHeight", p.LoadToHeight);
        x.Bool("AutoScaleImport", p.AutoScaleImport);
    }
    x.I32("DpiX", p.DpiX);
    x.I32("DpiY", p.DpiY);
    // The text name of the colour map is ColorMapCount, and the Printer gives only its number of
    // entries.
    x.ColorMap("ColorMapCount", p.ColorMap);
    if (v > 24) {
        x.I32("ImageIndex", p.ImageIndex);
        x.I32("ImageCount", p.ImageCount);
        x.Bool("GetThumbnail", p.GetThumbnail);
    }
    if (v > 79) x.Bool("GetMetaData", p.GetMetaData);
    if (v > 37) x.Bool("EnableAdjustOrientation", p.EnableAdjustOrientation);
    if (v > 43) x.Bool("IsResource", p.IsResource);

    x.Enum("TIFF_Compression", En(p.TIFF_Compression));
    x.I32("TIFF_ImageIndex", p.TIFF_ImageIndex);
    x.Enum("TIFF_PhotometInterpret", En(p.TIFF_PhotometInterpret));
    x.I32("TIFF_PlanarConf", p.TIFF_PlanarConf);
    if (v > 46) x.I32("TIFF_NewSubfileType", p.TIFF_NewSubfileType);
    x.I32("TIFF_XPos", p.TIFF_XPos);
    x.I32("TIFF_YPos", p.TIFF_YPos);
    x.Ansi("TIFF_DocumentName", p.TIFF_DocumentName);
    x.Ansi("TIFF_ImageDescription", p.TIFF_ImageDescription);
    x.Ansi("TIFF_PageName", p.TIFF_PageName);
    x.I32("TIFF_PageNumber", p.TIFF_PageNumber);
    x.I32("TIFF_PageCount", p.TIFF_PageCount);
    if (v > 3) x.I32("TIFF_ImageCount", p.TIFF_ImageCount);
    if (v > 5) x.I32("TIFF_Orientation", p.TIFF_Orientation);
    if (v > 9) x.I32("TIFF_JPEGQuality", p.TIFF_JPEGQuality);
    if (v > 15) x.Enum("TIFF_JPEGColorSpace", En(p.TIFF_JPEGColorSpace));
    if (v > 25) x.I32("TIFF_FillOrder", p.TIFF_FillOrder);
    if (v > 29) x.I32("TIFF_ZIPCompression", p.TIFF_ZIPCompression);
    if (v > 30) x.I32("TIFF_SubIndex", p.TIFF_SubIndex);
    if (v > 31) x.Enum("TIFF_ByteOrder", En(p.TIFF_ByteOrder));
    if (v > 39) x.I32("TIFF_GetTile", p.TIFF_GetTile);
    if (v > 45) x.I32("TIFF_StripCount", p.TIFF_StripCount);
    if (v > 50) x.Bool("TIFF_BigTIFF", p.TIFF_BigTIFF);
    if (v > 89) x.Bool("TIFF_Normalize32fImages", p.TIFF_Normalize32fImages);
    // The two Photoshop blocks are raw byte strings. The Printer shows only their length, and the
    // Setter refuses them.
    if (v > 49) {
        x.Block("TIFF_PhotoshopImageResources", p.TIFF_PhotoshopImageResources);
        x.Block("TIFF_PhotoshopImageSourceData", p.TIFF_PhotoshopImageSourceData);
    }

    x.Ansi("GIF_Version", p.GIF_Version);
    x.I32("GIF_ImageIndex", p.GIF_ImageIndex);
    x.I32("GIF_XPos", p.GIF_XPos);
    x.I32("GIF_YPos", p.GIF_YPos);
    x.I32("GIF_DelayTime", p.GIF_DelayTime);
    x.Bool("GIF_FlagTranspColor", p.GIF_FlagTranspColor);
    x.Col("GIF_TranspColor", p.GIF_TranspColor);
    x.Bool("GIF_Interlaced", p.GIF_Interlaced);
    x.I32("GIF_WinWidth", p.GIF_WinWidth);
    x.I32("GIF_WinHeight", p.GIF_WinHeight);
    x.Col("GIF_Background", p.GIF_Background);
    x.I32("GIF_Ratio", p.GIF_Ratio);
    if (v > 3) x.I32("GIF_ImageCount", p.GIF_ImageCount);
    if (v > 8) x.List("GIF_Comments", p.GIF_Comments);
    if (v > 11) x.Enum("GIF_Action", En(p.GIF_Action));
    if (v > 48) x.Bool("GIF_RAWLoad", p.GIF_RAWLoad);

    x.Enum("JPEG_ColorSpace", En(p.JPEG_ColorSpace));
    x.I32("JPEG_Quality", p.JPEG_Quality);
    x.Enum("JPEG_DCTMethod", En(p.JPEG_DCTMethod));
    x.Bool("JPEG_OptimalHuffman", p.JPEG_OptimalHuffman);
    x.I32("JPEG_Smooth", p.JPEG_Smooth);
    x.Bool("JPEG_Progressive", p.JPEG_Progressive);
    if (v > 0) x.Enum("JPEG_Scale", En(p.JPEG_Scale));
    if (v > 3) x.Markers("JPEG_MarkerList", p.JPEG_MarkerList);
    // OriginalWidth and OriginalHeight carry no prefix, yet their stream position is here among
    // the JPEG fields.
    if (v > 6) {
        x.I32("OriginalWidth", p.OriginalWidth);
        x.I32("OriginalHeight", p.OriginalHeight);
    }
    if (v > 19) {
        x.Bool("JPEG_EnableAdjustOrientation", p.JPEG_EnableAdjustOrientation);
        x.Bool("JPEG_GetExifThumbnail", p.JPEG_GetExifThumbnail);
    }
    if (v > 38) x.Enum("JPEG_CromaSubsampling", En(p.JPEG_CromaSubsampling));

    if (v > 7) {
        x.Enum("J2000_ColorSpace", En(p.J2000_ColorSpace));
        x.Dbl("J2000_Rate", p.J2000_Rate);
        x.Enum("J2000_ScalableBy", En(p.J2000_ScalableBy));
    }
    if (v > 82) {
        x.I32("J2000_SubSamplingH", p.J2000_SubSamplingH);
        x.I32("J2000_SubSamplingV", p.J2000_SubSamplingV);
        x.I32("J2000_Reduce", p.J2000_Reduce);
        x.Dbl("J2000_Quality", p.J2000_Quality);
    }

    x.I32("PCX_Version", p.PCX_Version);
    x.Enum("PCX_Compression", En(p.PCX_Compression));
    x.Enum("BMP_Version", En(p.BMP_Version));
    x.Enum("BMP_Compression", En(p.BMP_Compression));
    if (v > 27) x.Bool("BMP_HandleTransparency", p.BMP_HandleTransparency);
    // Version 0 streams hold 8 bytes here that map to no field. Skip(8) passes over them, and Zero
    // resets ICO_ImageIndex because nothing in such a stream supplies it. Both text visitors make
    // these two calls no-ops.
    if (v > 0) {
        x.I32("ICO_ImageIndex", p.ICO_ImageIndex);
    } else {
        x.Skip(8);
        x.Zero(p.ICO_ImageIndex);
    }
    if (v > 2) x.Col("ICO_Background", p.ICO_Background);
    if (v > 10) {
        x.IcoSizes("ICO_Sizes", p.ICO_Sizes);
        x.IcoBits("ICO_BitCount", p.ICO_BitCount);
    }
    if (v > 86) x.Enum("ICO_Format", En(p.ICO_Format));
    if (v > 0) {
        x.I32("CUR_ImageIndex", p.CUR_ImageIndex);
        x.I32("CUR_XHotSpot", p.CUR_XHotSpot);
        x.I32("CUR_YHotSpot", p.CUR_YHotSpot);
    } else {
        // This is the same 8-byte gap as for ICO, followed here by zeroing all three cursor
        // fields.
        x.Skip(8);
        x.Zero(p.CUR_ImageIndex);
        x.Zero(p.CUR_XHotSpot);
        x.Zero(p.CUR_YHotSpot);
    }
    if (v > 2) x.Col("CUR_Background", p.CUR_Background);

    x.Bool("PNG_Interlaced", p.PNG_Interlaced);
    x.Col("PNG_Background", p.PNG_Background);
    x.Enum("PNG_Filter", En(p.PNG_Filter));
    x.I32("PNG_Compression", p.PNG_Compression);
    if (v > 22) {
        x.List("PNG_TextKeys", p.PNG_TextKeys);
        x.List("PNG_TextValues", p.PNG_TextValues);
    }

    if (v > 36) x.Dicom("DICOM_Tags", p.DICOM_Tags);
    if (v > 47) {
        x.Dbl("DICOM_WindowCenterOffset", p.DICOM_WindowCenterOffset);
        x.Enum("DICOM_Range", En(p.DICOM_Range));
    }
    if (v > 49) {
        x.Enum("DICOM_Compression", En(p.DICOM_Compression));
        x.I32("DICOM_JPEGQuality", p.DICOM_JPEGQuality);
        x.Dbl("DICOM_J2000Rate", p.DICOM_J2000Rate);
    }
    if (v > 51) {
        x.Dbl("DICOM_RescaleIntercept", p.DICOM_RescaleIntercept);
        x.Dbl("DICOM_RescaleSlope", p.DICOM_RescaleSlope);
    }
    if (v > 61) {
        x.Dbl("DICOM_WindowCenter", p.DICOM_WindowCenter);
        x.Dbl("DICOM_WindowWidth", p.DICOM_WindowWidth);
    }
    if (v > 90) x.Bool("DICOM_ContainsImage", p.DICOM_ContainsImage);

    if (v > 26) x.Bool("PSD_LoadLayers", p.PSD_LoadLayers);
    if (v > 33) x.Bool("PSD_ReplaceLayers", p.PSD_ReplaceLayers);
    if (v > 35) x.Bool("PSD_HasPremultipliedAlpha", p.PSD_HasPremultipliedAlpha);
    if (v > 50) {
        x.Bool("PSD_LargeDocumentFormat", p.PSD_LargeDocumentFormat);
        x.Ansi("PSD_SelectLayer", p.PSD_SelectLayer);
    }
    if (v > 75) x.Bool("PSD_HasMergedImage", p.PSD_HasMergedImage);
    if (v > 40) {
        x.Dbl("HDP_ImageQuality", p.HDP_ImageQuality);
        x.Bool("HDP_Lossless", p.HDP_Lossless);
    }
    if (v > 2) {
        x.I32("TGA_XPos", p.TGA_XPos);
        x.I32("TGA_YPos", p.TGA_YPos);
        x.Bool("TGA_Compressed", p.TGA_Compressed);
        x.Ansi("TGA_Descriptor", p.TGA_Descriptor);
        x.Ansi("TGA_Author", p.TGA_Author);
        x.Dbl("TGA_Date", p.TGA_Date);
        x.Ansi("TGA_ImageName", p.TGA_ImageName);
        x.Col("TGA_Background", p.TGA_Background);
        x.Dbl("TGA_AspectRatio", p.TGA_AspectRatio);
        x.Dbl("TGA_Gamma", p.TGA_Gamma);
        x.Bool("TGA_GrayLevel", p.TGA_GrayLevel);
    }
    if (v > 3) x.Iptc("IPTC_Info", p.IPTC_Info);
    if (v > 4) x.List("PXM_Comments", p.PXM_Comments);
    if (v > 5) {
        x.I32("AVI_FrameCount", p.AVI_FrameCount);
        // The frame delay is a double in memory at every version. From v 45 it is visited as Dbl,
        // and for v 6 to 44 through DblAsI32, so the visitor can give it the older form. Example:
        // v 44 takes DblAsI32 and v 45 takes Dbl.
        if (v >= 45) x.Dbl("AVI_FrameDelayTime", p.AVI_FrameDelayTime);
        else x.DblAsI32("AVI_FrameDelayTime", p.AVI_FrameDelayTime);
    }
    if (v > 13) {
        x.I32("PS_PaperWidth", p.PS_PaperWidth);
        x.I32("PS_PaperHeight", p.PS_PaperHeight);
        x.Enum("PS_Compression", En(p.PS_Compression));
        x.Ansi("PS_Title", p.PS_Title);
        x.I32("PDF_PaperWidth", p.PDF_PaperWidth);
        x.I32("PDF_PaperHeight", p.PDF_PaperHeight);
        // PDF_PageMargin is nested in the block for v above 13 and appears only from v 76, between
        // the paper size and PDF_Compression.
        if (v > 75) x.I32("PDF_PageMargin", p.PDF_PageMargin);
        x.Enum("PDF_Compression", En(p.PDF_Compression));
    }
    // The document-info strings take three shapes. Above v 100 there are eight Wide fields,
    // including the two dates. For v 15 to 100 there are six fields through AnsiWide and no dates,
    // and at v 14 or below there are none. Example: v 100 takes the AnsiWide branch and leaves
    // PDF_CreateDate and PDF_ModifyDate untouched.
    if (v > 100) {
        x.Wide("PDF_Title", p.PDF_Title);
        x.Wide("PDF_Author", p.PDF_Author);
        x.Wide("PDF_Subject", p.PDF_Subject);
        x.Wide("PDF_Keywords", p.PDF_Keywords);
        x.Wide("PDF_Creator", p.PDF_Creator);
        x.Wide("PDF_Producer", p.PDF_Producer);
        x.Wide("PDF_CreateDate", p.PDF_CreateDate);
        x.Wide("PDF_ModifyDate", p.PDF_ModifyDate);
    } else if (v > 14) {
        x.AnsiWide("PDF_Title", p.PDF_Title);
        x.AnsiWide("PDF_Author", p.PDF_Author);
        x.AnsiWide("PDF_Subject", p.PDF_Subject);
        x.AnsiWide("PDF_Keywords", p.PDF_Keywords);
        x.AnsiWide("PDF_Creator", p.PDF_Creator);
        x.AnsiWide("PDF_Producer", p.PDF_Producer);
    }
    // The gap exists for versions 18 through 114 only. Example: v 114 passes over 4 bytes before
    // the annotation and ICC blocks, while v 115 goes straight on.
    if (v > 17 && v < 115) x.Skip(4);  // a field no longer used
    if (v > 50) x.Block("ImageAnnot", p.ImageAnnot);
    if (v > 16) {
        x.Block("InputICCProfile", p.InputICCProfile);
        x.Block("OutputICCProfile", p.OutputICCProfile);
    }
    if (v > 32) x.Block("DefaultICCProfile", p.DefaultICCProfile);

    // RAW fields gated at v 18 and at v 76 interleave, so the line order, not the version, fixes
    // each field's place in the stream.
    if (v > 17) x.Bool("RAW_HalfSize", p.RAW_HalfSize);
    if (v > 17) x.Dbl("RAW_Gamma", p.RAW_Gamma);
    if (v > 75) x.Dbl("RAW_GammaToeSlope", p.RAW_GammaToeSlope);
    if (v > 17) x.Dbl("RAW_Bright", p.RAW_Bright);
    if (v > 75) {
        x.Bool("RAW_AutoBright", p.RAW_AutoBright);
        x.Enum("RAW_Highlight", En(p.RAW_Highlight));
    }
    if (v > 17) {
        x.Dbl("RAW_RedScale", p.RAW_RedScale);
        x.Dbl("RAW_BlueScale", p.RAW_BlueScale);
    }
    if (v > 75) x.Enum("RAW_Interpolation", En(p.RAW_Interpolation));
    if (v > 17) {
        x.Bool("RAW_QuickInterpolate", p.RAW_QuickInterpolate);
        x.Bool("RAW_UseAutoWB", p.RAW_UseAutoWB);
        x.Bool("RAW_UseCameraWB", p.RAW_UseCameraWB);
        x.Bool("RAW_FourColorRGB", p.RAW_FourColorRGB);
    }
    if (v > 79) {
        x.Enum("RAW_OutputColorSpace", En(p.RAW_OutputColorSpace));
        x.Bool("RAW_GetEmbeddedJpeg", p.RAW_GetEmbeddedJpeg);
        // UserWB visits a four-element array, and the Setter demands exactly four values for it.
        x.UserWB("RAW_UserWhiteBalance", p.RAW_UserWhiteBalance);
    }
    if (v > 90) {
        x.I32("RAW_EmbeddedJpegMinWidth", p.RAW_EmbeddedJpegMinWidth);
        x.I32("RAW_EmbeddedJpegMinHeight", p.RAW_EmbeddedJpegMinHeight);
        x.Enum("RAW_EmbeddedJpegLoading", En(p.RAW_EmbeddedJpegLoading));
    }
    if (v > 17) {
        x.Ansi("RAW_Camera", p.RAW_Camera);
        x.Bool("RAW_GetExifThumbnail", p.RAW_GetExifThumbnail);
    }
    if (v > 21) x.Bool("RAW_AutoAdjustColors", p.RAW_AutoAdjustColors);
    if (v > 34) x.Ansi("RAW_ExtraParams", p.RAW_ExtraParams);
    if (v > 102) x.Bool("RAW_FallbackToEmbeddedJpeg", p.RAW_FallbackToEmbeddedJpeg);

    if (v > 20) {
        x.I32("MEDIAFILE_FrameCount", p.MEDIAFILE_FrameCount);
        // This uses the same split at v 45 as AVI_FrameDelayTime.
        if (v >= 45) x.Dbl("MEDIAFILE_FrameDelayTime", p.MEDIAFILE_FrameDelayTime);
        else x.DblAsI32("MEDIAFILE_FrameDelayTime", p.MEDIAFILE_FrameDelayTime);
    }
    if (v > 22) {
        x.Enum("BMPRAW_ChannelOrder", En(p.BMPRAW_ChannelOrder));
        x.Enum("BMPRAW_Planes", En(p.BMPRAW_Planes));
        x.I32("BMPRAW_RowAlign", p.BMPRAW_RowAlign);
        x.I32("BMPRAW_HeaderSize", p.BMPRAW_HeaderSize);
    }
    if (v > 41) x.Enum("BMPRAW_DataFormat", En(p.BMPRAW_DataFormat));
    if (v > 69) {
        x.I32("IEN_Compression", p.IEN_Compression);
        x.Wide("IEN_Description", p.IEN_Description);
        x.I32("IEN_LayerCount", p.IEN_LayerCount);
        x.I32("IEN_Version", p.IEN_Version);
        x.Bool("IEN_GetThumbnail", p.IEN_GetThumbnail);
    }
    // IEN_StoreBackground follows the v 70 block but is gated at v 81. SVG_ImageCompression after
    // it returns to the v 70 gate.
    if (v > 80) x.Bool("IEN_StoreBackground", p.IEN_StoreBackground);
    if (v > 69) x.I32("SVG_ImageCompression", p.SVG_ImageCompression);
    // The text names carry the dot, and the Setter compares names exactly, so WIC_CodecInfo.Name
    // must be given in full.
    if (v > 81) {
        x.Wide("WIC_CodecInfo.Name", p.WIC_CodecInfo.Name);
        x.Wide("WIC_CodecInfo.Author", p.WIC_CodecInfo.Author);
        x.Wide("WIC_CodecInfo.Version", p.WIC_CodecInfo.Version);
    }
}

}  // namespace tavelo::ioparams
