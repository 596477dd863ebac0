// Receipt pictures of a text for the system printer: a QR code (180 by 180 pixels) and a Code 128
// barcode (350 by 70 pixels), written as JPEG files of quality 90 under AppDir's PrintImage folder
// in a folder of today's date (barcodes: the date and "2"), named by the text and ".jpg".
#pragma once

#include <string>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::com {

// The picture's path, or "" when no file was written: the code could not be made (its error is
// logged and returned), the file could not be written (logged), or the text cannot be a file name
// (it holds "/", "\", ".." or a zero byte; nothing logged).
Result<std::string> BuildPrintPic(const std::string& text);
// As BuildPrintPic for the barcode; a code of more than 350 modules gives "" with no error and
// nothing logged.
Result<std::string> BuildPrintPic2(const std::string& text);

}  // namespace zavropos::com
