#include "lab/io/table/office_document.h"

#include "lab/io/table/table_error.h"
#include "platform/cp1251.h"

#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <optional>
#include <vector>

namespace altavan {

namespace {

// What the refusals advise.
const std::string SaveAdvice = "сохраните таблицу как RTF, DOCX или ODT";

// The largest part of an archive that is unpacked; a table is far smaller, and a zip bomb is not
// unpacked into memory.
constexpr zip_uint64_t MaxPartSize = 64u << 20;

// The refusal of a format that is not read, named in the genitive ("Формат PDF", "Формат
// электронной таблицы ODF (.ods)").
TableError Unsupported(const std::string& name, const std::string& format)
{
    return TableError(name + ": Формат " + format + " не поддерживается: " + SaveAdvice);
}

// The error of a damaged document.
TableError Damaged(const std::string& name, const std::string& what)
{
    return TableError(name + ": " + what + " повреждён и не читается");
}

// The parts of a zip archive held in memory.
class ZipArchive {
public:
    ZipArchive(const std::string& bytes, const std::string& name) : Name(name)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source != nullptr) {
            Archive = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (Archive == nullptr) {
                zip_source_free(source);
            }
        }
        zip_error_fini(&error);
        if (Archive == nullptr) {
            throw Damaged(Name, "Архив ZIP");
        }
    }
    ~ZipArchive() { zip_discard(Archive); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The unpacked bytes of the part, or nothing when the archive has no such part.
    std::optional<std::string> Part(const std::string& part) const
    {
        const zip_int64_t index = zip_name_locate(Archive, part.c_str(), 0);
        if (index < 0) {
            return std::nullopt;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(Archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0) {
            throw Damaged(Name, "Архив ZIP");
        }
        if (stat.size > MaxPartSize) {
            throw TableError(Name + ": часть «" + part + "» документа больше 64 МБ — это не таблица");
        }
        zip_file_t* file = zip_fopen_index(Archive, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) {
            throw Damaged(Name, "Архив ZIP");
        }
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t read = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(bytes.size())) {
            throw Damaged(Name, "Архив ZIP");
        }
        return bytes;
    }

private:
    std::string Name;
    zip_t* Archive = nullptr;
};

// The element's name without its namespace prefix.
const char* LocalName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// Whether the element's name without its prefix is `local`.
bool Is(const pugi::xml_node& node, const char* local)
{
    return node.type() == pugi::node_element && std::strcmp(LocalName(node), local) == 0;
}

// The first child element whose name without its prefix is `local`.
pugi::xml_node Child(const pugi::xml_node& node, const char* local)
{
    for (const pugi::xml_node& child : node.children()) {
        if (Is(child, local)) {
            return child;
        }
    }
    return {};
}

// Visits the nodes below `root` in document order without recursion, as a document may nest
// deeply: `enter` tells whether to go into a node, `leave` follows the children of each node
// entered.
template <typename Enter, typename Leave>
void Walk(const pugi::xml_node& root, Enter enter, Leave leave)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        const bool entered = enter(node);
        if (entered && node.first_child()) {
            node = node.first_child();
            continue;
        }
        if (entered) {
            leave(node);
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == root) {
                return;
            }
            leave(node);
        }
        node = node.next_sibling();
    }
}

// The lines of a document's text: a table cell ends with a tab in place of its last paragraph's
// line end, so that a table's row makes one line, as in RTF.
class Lines {
public:
    // Adds text.
    void Add(const std::string& text) { Text += text; }
    // Notes where a table cell begins.
    void BeginCell() { CellStarts.push_back(Text.size()); }
    // Ends a table cell.
    void EndCell()
    {
        const std::size_t start = CellStarts.empty() ? 0 : CellStarts.back();
        if (!CellStarts.empty()) {
            CellStarts.pop_back();
        }
        if (Text.size() > start && Text.back() == '\n') {
            Text.back() = '\t';
        } else {
            Text += '\t';
        }
    }
    // The text collected.
    const std::string& Result() const { return Text; }

private:
    std::string Text;
    std::vector<std::size_t> CellStarts;
};

// Parses an XML part; spaces-only text is kept, as a run of a word processor may be one space.
pugi::xml_document ParsePart(const std::string& xml, const std::string& name, const std::string& format)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata)) {
        throw Damaged(name, format);
    }
    return document;
}

// Whether the element's local name ends with `suffix`.
bool EndsWith(const char* name, const char* suffix)
{
    const std::size_t length = std::strlen(name);
    const std::size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0;
}

// The text of a WordprocessingML body: runs' text, tabs and breaks; properties (whose tab stops
// are no tabs), deleted text, field codes and the fallback copies of drawings are left out.
std::string WordText(const pugi::xml_document& document)
{
    Lines lines;
    const auto enter = [&](const pugi::xml_node& node) {
        if (node.type() != pugi::node_element) {
            return false;
        }
        const char* local = LocalName(node);
        if (EndsWith(local, "Pr") || EndsWith(local, "PrChange") || Is(node, "del") || Is(node, "instrText") ||
            Is(node, "delText") || Is(node, "Fallback")) {
            return false;
        }
        if (Is(node, "t")) {
            lines.Add(node.text().get());
            return false;
        }
        if (Is(node, "tab")) {
            lines.Add("\t");
        } else if (Is(node, "br") || Is(node, "cr")) {
            lines.Add("\n");
        } else if (Is(node, "noBreakHyphen")) {
            lines.Add("-");
        } else if (Is(node, "tc")) {
            lines.BeginCell();
        }
        return true;
    };
    const auto leave = [&](const pugi::xml_node& node) {
        if (Is(node, "p") || Is(node, "tr")) {
            lines.Add("\n");
        } else if (Is(node, "tc")) {
            lines.EndCell();
        }
    };
    Walk(document, enter, leave);
    return lines.Result();
}

// The text of an OpenDocument text body: paragraphs and headings with their spans, runs of
// spaces, tabs and line breaks; notes, comments and tracked deletions are left out.
std::string OpenDocumentText(const pugi::xml_node& body)
{
    Lines lines;
    int paragraphs = 0;
    const auto enter = [&](const pugi::xml_node& node) {
        if (node.type() == pugi::node_pcdata) {
            if (paragraphs > 0) {
                // Inside a paragraph, line ends and tabs of the XML are spaces.
                std::string text = node.value();
                for (char& ch : text) {
                    if (ch == '\n' || ch == '\r' || ch == '\t') {
                        ch = ' ';
                    }
                }
                lines.Add(text);
            }
            return false;
        }
        if (node.type() != pugi::node_element || Is(node, "note") || Is(node, "annotation") ||
            Is(node, "tracked-changes")) {
            return false;
        }
        if (Is(node, "p") || Is(node, "h")) {
            ++paragraphs;
        } else if (Is(node, "s")) {
            const int count = node.attribute("text:c").as_int(1);
            lines.Add(std::string(static_cast<std::size_t>(count > 0 && count < 10000 ? count : 1), ' '));
        } else if (Is(node, "tab")) {
            lines.Add("\t");
        } else if (Is(node, "line-break")) {
            lines.Add("\n");
        } else if (Is(node, "table-cell") || Is(node, "covered-table-cell")) {
            lines.BeginCell();
        }
        return true;
    };
    const auto leave = [&](const pugi::xml_node& node) {
        if (Is(node, "p") || Is(node, "h")) {
            --paragraphs;
            lines.Add("\n");
        } else if (Is(node, "table-row")) {
            lines.Add("\n");
        } else if (Is(node, "table-cell") || Is(node, "covered-table-cell")) {
            lines.EndCell();
        }
    };
    Walk(body, enter, leave);
    return lines.Result();
}

// The text of an Office Open XML archive with a WordprocessingML document; the other kinds are
// refused by their names.
std::string OfficeOpenXmlText(const ZipArchive& archive, const std::string& types, const std::string& name)
{
    const pugi::xml_document typesXml = ParsePart(types, name, "Документ Office Open XML");
    std::string mainPart;
    std::string refused = "Office Open XML";
    for (const pugi::xml_node& entry : Child(typesXml, "Types").children()) {
        const std::string type = entry.attribute("ContentType").value();
        if (!Is(entry, "Override") || !EndsWith(type.c_str(), ".main+xml")) {
            continue;
        }
        if (type.find("wordprocessingml") != std::string::npos || type.find("ms-word") != std::string::npos) {
            mainPart = entry.attribute("PartName").value();
        } else if (type.find("spreadsheetml") != std::string::npos || type.find("ms-excel") != std::string::npos) {
            refused = "Excel (.xlsx)";
        } else if (type.find("presentationml") != std::string::npos ||
                   type.find("ms-powerpoint") != std::string::npos) {
            refused = "PowerPoint (.pptx)";
        }
    }
    if (mainPart.empty()) {
        throw Unsupported(name, refused);
    }
    if (mainPart.front() == '/') {
        mainPart.erase(0, 1);
    }
    const std::optional<std::string> document = archive.Part(mainPart);
    if (!document) {
        throw Damaged(name, "Документ DOCX");
    }
    return WordText(ParsePart(*document, name, "Документ DOCX"));
}

// The text of an OpenDocument archive of a text document; the other kinds are refused by their
// names.
std::string OpenDocumentArchiveText(const ZipArchive& archive, const std::string& mimetype, const std::string& name)
{
    const std::string prefix = "application/vnd.oasis.opendocument.";
    const std::string kind = mimetype.compare(0, prefix.size(), prefix) == 0 ? mimetype.substr(prefix.size()) : "";
    if (kind.compare(0, 4, "text") != 0) {
        if (kind.compare(0, 11, "spreadsheet") == 0) {
            throw Unsupported(name, "электронной таблицы ODF (.ods)");
        }
        if (kind.compare(0, 12, "presentation") == 0) {
            throw Unsupported(name, "презентации ODF (.odp)");
        }
        if (kind.compare(0, 8, "graphics") == 0) {
            throw Unsupported(name, "рисунка ODF (.odg)");
        }
        throw Unsupported(name, "ODF (" + (kind.empty() ? mimetype : kind) + ")");
    }
    const std::optional<std::string> content = archive.Part("content.xml");
    if (!content) {
        throw Damaged(name, "Документ ODT");
    }
    const pugi::xml_document xml = ParsePart(*content, name, "Документ ODT");
    return OpenDocumentText(Child(Child(Child(xml, "document-content"), "body"), "text"));
}

// Whether the bytes hold the text in UTF-16 little-endian, as a compound file names its streams.
bool HoldsUtf16(const std::string& bytes, const std::string& text)
{
    std::string utf16;
    for (const char ch : text) {
        utf16 += ch;
        utf16 += '\0';
    }
    return bytes.find(utf16) != std::string::npos;
}

} // namespace

bool IsZipArchive(const std::string& bytes)
{
    return bytes.compare(0, 4, "PK\x03\x04") == 0 || bytes.compare(0, 4, "PK\x05\x06") == 0;
}

std::string OfficeDocumentText(const std::string& bytes, const std::string& name)
{
    const ZipArchive archive(bytes, name);
    if (const std::optional<std::string> mimetype = archive.Part("mimetype")) {
        return OpenDocumentArchiveText(archive, *mimetype, name);
    }
    if (const std::optional<std::string> types = archive.Part("[Content_Types].xml")) {
        return OfficeOpenXmlText(archive, *types, name);
    }
    throw Unsupported(name, "архива ZIP");
}

void RefuseUnreadFormat(const std::string& bytes, const std::string& name)
{
    if (bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") == 0) {
        // A compound file: its directory names the streams of the application that wrote it.
        if (HoldsUtf16(bytes, "WordDocument")) {
            throw Unsupported(name, "Word 97 (.doc)");
        }
        if (HoldsUtf16(bytes, "Workbook") || HoldsUtf16(bytes, "Book")) {
            throw Unsupported(name, "Excel 97 (.xls)");
        }
        if (HoldsUtf16(bytes, "PowerPoint Document")) {
            throw Unsupported(name, "PowerPoint 97 (.ppt)");
        }
        throw Unsupported(name, "составного документа Microsoft");
    }
    if (bytes.compare(0, 5, "%PDF-") == 0) {
        throw Unsupported(name, "PDF");
    }
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        throw TableError(name + ": Текст в кодировке UTF-16 не поддерживается: сохраните таблицу в UTF-8 или как RTF, "
                                "DOCX или ODT");
    }
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        // Text has no control characters but line ends, tabs, page breaks and the old end-of-file mark.
        if ((byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t' && byte != '\f' && byte != '\v' &&
             byte != 0x1A) ||
            byte == 0x7F) {
            throw TableError(name + ": Файл не текст и не документ, а двоичные данные: " + SaveAdvice);
        }
    }
}

std::string WithPlainSpaces(const std::string& text)
{
    std::u32string chars = Utf8ToUtf32(text);
    for (char32_t& ch : chars) {
        if (ch == 0x00A0 || ch == 0x1680 || (ch >= 0x2000 && ch <= 0x200A) || ch == 0x202F || ch == 0x205F ||
            ch == 0x3000) {
            ch = U' ';
        }
    }
    return Utf32ToUtf8(chars);
}

} // namespace altavan
