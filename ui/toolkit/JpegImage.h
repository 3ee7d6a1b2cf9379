#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a JPEG picture with libjpeg into an RGB image. A picture libjpeg cannot decode gives a
// null image; libjpeg's failure never ends the program.
QImage DecodeJpeg(const QByteArray& data);
