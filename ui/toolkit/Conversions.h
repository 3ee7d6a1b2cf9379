#pragma once

#include <QString>

// The platform's text-to-integer conversion: spaces first, then decimal digits with an optional
// sign, or a hexadecimal number after "$", "x" or "0x" (either case) taken as a 32-bit pattern.
// Anything else raises EConvertError "'text' is not a valid integer value".
int StrToInt(const QString& text);
