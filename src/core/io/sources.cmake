list(APPEND TAVELO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FileMD5.cpp
)
list(APPEND TAVELO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IOParams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IOParamsMeta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IOParamsText.cpp
)
list(APPEND TAVELO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImageIO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VipsCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BmpCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PcxTgaPsdCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LibCodecs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DicomCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RawCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Metadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Exiv2Setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoRating.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Thumbnail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JxrCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Jp2Codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorProfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModernFormats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IsoBoxes.cpp
)
pkg_check_modules(TAVELO_VIPS REQUIRED IMPORTED_TARGET vips)
pkg_check_modules(TAVELO_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TAVELO_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(TAVELO_OPJ REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(TAVELO_CAIRO REQUIRED IMPORTED_TARGET cairo-pdf)
pkg_check_modules(TAVELO_RAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(TAVELO_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(TAVELO_JXR REQUIRED IMPORTED_TARGET libjxr)
pkg_check_modules(TAVELO_LCMS REQUIRED IMPORTED_TARGET lcms2)
# DCMTK's pkg-config file lists every module; only these are needed.
find_path(TAVELO_DCMTK_INCLUDE dcmtk/dcmdata/dctk.h REQUIRED)
list(APPEND TAVELO_CORE_LIBS PkgConfig::TAVELO_VIPS PkgConfig::TAVELO_JPEG PkgConfig::TAVELO_TIFF
  PkgConfig::TAVELO_OPJ PkgConfig::TAVELO_CAIRO PkgConfig::TAVELO_RAW PkgConfig::TAVELO_EXIV2 PkgConfig::TAVELO_JXR PkgConfig::TAVELO_LCMS
  dcmjpeg dcmjpls dcmtkcharls ijg8 ijg12 ijg16 dcmimage dcmimgle dcmdata oflog ofstd)
