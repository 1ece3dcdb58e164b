// Windows only: prints the version resource and the icon that src/app/altavan.rc.in gives the
// program, read back from this executable, which tools/check-windows-core.sh links with the
// same resource script.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace altavan {

namespace {

// One entry of an icon group resource, as the resource compiler lays it out.
#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE Width;
    BYTE Height;
    BYTE ColourCount;
    BYTE Reserved;
    WORD Planes;
    WORD BitCount;
    DWORD BytesInResource;
    WORD Id;
};
struct GroupIconHeader {
    WORD Reserved;
    WORD Type;
    WORD Count;
};
#pragma pack(pop)

// A text of the version resource's string table, as UTF-8; empty when it is missing.
std::string VersionText(const std::vector<BYTE>& info, const wchar_t* name)
{
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041904E3\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0)
        return {};
    char text[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text - 1, nullptr, nullptr);
    return text;
}

// A numeric version as "a.b.c.d".
std::string Numeric(DWORD high, DWORD low)
{
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
           "." + std::to_string(LOWORD(low));
}

// Prints the version resource; false when there is none.
bool ShowVersion()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoW(self, 0, size, info.data()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        return false;
    std::printf("numeric file version: %s\n", Numeric(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
    std::printf("numeric product version: %s\n", Numeric(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
    std::printf("file type: %s\n", fixed->dwFileType == VFT_APP ? "application" : "other");
    std::printf("FileVersion: %s\n", VersionText(info, L"FileVersion").c_str());
    std::printf("ProductVersion: %s\n", VersionText(info, L"ProductVersion").c_str());
    std::printf("FileDescription: %s\n", VersionText(info, L"FileDescription").c_str());
    std::printf("OriginalFilename: %s\n", VersionText(info, L"OriginalFilename").c_str());
    return true;
}

// Prints the pictures of the icon group IDI_ICON1 and whether the system loads it at 32 x 32.
bool ShowIcon()
{
    HRSRC group = FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    if (group == nullptr)
        return false;
    const auto* header = static_cast<const GroupIconHeader*>(LockResource(LoadResource(nullptr, group)));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    std::printf("icon IDI_ICON1: %u picture(s)", header->Count);
    for (WORD i = 0; i < header->Count; ++i)
        std::printf(" %ux%u %u-bit", entries[i].Width, entries[i].Height, entries[i].BitCount);
    std::printf("\n");
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, 32, 32, 0);
    std::printf("icon loads at 32x32: %s\n", icon != nullptr ? "yes" : "no");
    return true;
}

} // namespace

} // namespace altavan

int main()
{
    const bool version = altavan::ShowVersion();
    const bool icon = altavan::ShowIcon();
    if (!version)
        std::printf("no version resource\n");
    if (!icon)
        std::printf("no icon IDI_ICON1\n");
    return version && icon ? 0 : 1;
}
