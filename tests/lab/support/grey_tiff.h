#pragma once

// The tags of the grey pages that tests write with libtiff themselves.

#include <tiffio.h>

#include <cstdint>

// Makes the page being written an 8-bit grey picture of `width` × `height`.
inline void GreyPageTags(TIFF* tiff, uint32_t width, uint32_t height)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
}
