/*
 * Maps each ReferenceDocument to a fixed file name and joins it under DocumentFolder with '/'. For
 * example, Mertal gives "FILES/Mertal.doc". A value outside the enum gets an empty name, so its
 * path ends in "FILES/".
 */
#include "help/documents.h"

namespace altavan {

const char* const DocumentFolder = "FILES";

std::string DocumentFileName(ReferenceDocument document)
{
    switch (document) {
    case ReferenceDocument::ViscosityDoc:
        return "Spravka_viscosity_water_air.doc";
    case ReferenceDocument::ViscosityXls:
        return "Spravka_viscosity_water_air.xls";
    case ReferenceDocument::Altavan:
        return "Altavan.doc";
    case ReferenceDocument::Kvartonsky:
        return "Kvartonsky.doc";
    case ReferenceDocument::Mertal:
        return "Mertal.doc";
    case ReferenceDocument::Controls:
        return "uprav.doc";
    }
    return {};
}

std::string DocumentRelativePath(ReferenceDocument document)
{
    return std::string(DocumentFolder) + "/" + DocumentFileName(document);
}

} // namespace altavan
