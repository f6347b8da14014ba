#pragma once
// What the image file codecs share around their libraries: opening a file
// for reading, checking an image before it is encoded, and writing the
// encoded bytes whole. Each reports through reason, naming the file.
#include <cstddef>
#include <cstdio>
#include <string>

#include "imagecodec/Raster.h"
#include "platform/RegularFile.h"

// Opens the file for decode(file, raster), closes it and hands the raster
// to out when decode succeeded; decode's reason is given the file's name.
template <typename Decode>
bool IMAGEFILE_Read(const std::string& path, Raster& out, std::string& reason, Decode&& decode)
{
    reason.clear();
    std::string refusal;
    const platform::ReadFilePtr file = platform::OpenRegularFileStream(path, refusal);
    if (!file)
    {
        reason = refusal.empty() ? "cannot open '" + path + "'" : refusal;
        return false;
    }
    Raster raster;
    if (!decode(file.get(), raster))
    {
        reason += " in '" + path + "'";
        return false;
    }
    out = std::move(raster);
    return true;
}

// True when the image is whole, of a size a raster may have and of a
// channel count the format takes (channelsFit).
bool IMAGEFILE_CanWrite(const std::string& path, const Raster& image, bool channelsFit, std::string& reason);

// Writes the encoded bytes over the file, whole or not at all; when the
// encoder failed (encoded false), its reason is given the file's name.
bool IMAGEFILE_WriteEncoded(const std::string& path, bool encoded, const void* bytes, std::size_t size,
                            std::string& reason);
