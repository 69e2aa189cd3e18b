/*
 * Gives the message text for each status code of the compound-file layer. StatusText returns a
 * fixed sentence for each listed code and, for any other, builds a text from the code's 32 bits in
 * hexadecimal.
 */
#include "store/docfile_status.h"

#include <cstdio>

namespace docfile {

std::string StatusText(TStatus status) {
    switch (status) {
        case S_OK: return "The operation completed successfully.";
        case S_FALSE: return "The operation completed with a result of false.";
        case STG_E_INVALIDFUNCTION: return "Unable to perform requested operation.";
        case STG_E_FILENOTFOUND: return "The element could not be found.";
        case STG_E_ACCESSDENIED: return "Access denied.";
        case STG_E_INSUFFICIENTMEMORY: return "There is insufficient memory available to complete operation.";
        case STG_E_READFAULT: return "A disk error occurred during a read operation.";
        case STG_E_SHAREVIOLATION: return "A share violation has occurred.";
        case STG_E_LOCKVIOLATION: return "A lock violation has occurred.";
        case STG_E_INVALIDPARAMETER: return "Invalid parameter error.";
        case STG_E_INVALIDHEADER: return "The file is not a valid compound file.";
        case STG_E_INVALIDNAME: return "The name is not valid.";
        case STG_E_INVALIDFLAG: return "Invalid flag error.";
        case STG_E_DOCFILECORRUPT: return "The compound file is corrupt.";
        default: break;
    }
    // 64 bytes hold the fixed words and eight hex digits with room to spare; the cast to unsigned
    // prints an unlisted negative code such as -1 as 0xFFFFFFFF rather than with a minus sign.
    char text[64];
    std::snprintf(text, sizeof text, "Error 0x%08X.", static_cast<unsigned>(status));
    return text;
}

}  // namespace docfile
