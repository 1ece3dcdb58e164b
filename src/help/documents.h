#pragma once

#include <array>
#include <string>

namespace altavan {

// The reference documents that the menu hands to the associated applications.
enum class ReferenceDocument { ViscosityDoc, ViscosityXls, Altavan, Kvartonsky, Mertal, Controls };

// Every document, in menu order.
constexpr std::array<ReferenceDocument, 6> AllReferenceDocuments = {
    ReferenceDocument::ViscosityDoc, ReferenceDocument::ViscosityXls, ReferenceDocument::Altavan,
    ReferenceDocument::Kvartonsky,   ReferenceDocument::Mertal,       ReferenceDocument::Controls};

// The folder, relative to the current directory, that holds the documents.
extern const char* const DocumentFolder;

// The file name of a document inside DocumentFolder.
std::string DocumentFileName(ReferenceDocument document);
// The document's path relative to the current directory, with '/' as separator.
std::string DocumentRelativePath(ReferenceDocument document);

} // namespace altavan
