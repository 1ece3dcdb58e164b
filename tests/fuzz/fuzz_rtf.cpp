// Bytes as an RTF document turned to text: nothing may be thrown.
#include "lab/io/table/table_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    altavan::RtfToText(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
