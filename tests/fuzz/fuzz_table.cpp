// Bytes as a table file: recognised, turned to text and parsed; a refusal is the only error.
#include "lab/io/table/table_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        altavan::ParseTable(altavan::TableFileText(bytes, "fuzz"), "fuzz");
    } catch (const altavan::TableError&) {
    }
    return 0;
}
