#pragma once

// What the lab's FFmpeg readers of videos and pictures share: FFmpeg's failures worded for the
// messages, and decoded pictures turned grey.

#include "lab/engine/contrast.h"
#include "lab/engine/frame.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace altavan {

// The reason for a failed call in Russian: FFmpeg's known codes and the system's errors worded,
// any other named by its number, never by the library's English text.
std::string AvReason(int code);

// Why a picture gives no frame, after its name.
constexpr const char* PictureDamaged = ": изображение повреждено или не читается";

// The decoded picture as grey samples of `bitDepth` bits: copied where it is grey already, else
// converted by libswscale (nearest point, FFmpeg's own grey weights for luma; through RGB for one
// channel of a colour picture, alpha left out), so that videos and pictures give the same
// numbers. False where its pixel format has no conversion.
bool DecodedToGrey(const AVFrame& decoded, int bitDepth, ColourChannel channel, SwsContext*& scaler,
                   std::vector<uint8_t>& converted, Frame& frame);

} // namespace altavan
