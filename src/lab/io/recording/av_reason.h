#pragma once

// FFmpeg's failures worded for the lab's messages, shared by its readers of videos and pictures.

#include <string>

namespace altavan {

// The reason for a failed call in Russian: FFmpeg's known codes and the system's errors worded,
// any other named by its number, never by the library's English text.
std::string AvReason(int code);

// Why a picture gives no frame, after its name.
constexpr const char* PictureDamaged = ": изображение повреждено или не читается";

} // namespace altavan
