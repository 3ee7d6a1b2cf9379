#include "ui/toolkit/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error by calling error_exit, whose default ends the process; this one
// jumps back to the decoder instead.
struct JumpingErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JumpingErrorManager*>(info->err)->back, 1);
}

void IgnoreMessage(j_common_ptr) {}

// Hands the decoder the rows of an image that the caller owns.
struct RowSink {
    QImage* image;
};

unsigned char* PrepareRows(RowSink& sink, int width, int height) {
    *sink.image = QImage(width, height, QImage::Format_RGB888);
    return sink.image->isNull() ? nullptr : sink.image->bits();
}

// Only trivially destructible objects live in this frame, so a jump back from libjpeg skips no
// destructor; the image is owned by the caller.
bool DecodeInto(const unsigned char* data, unsigned long size, RowSink& sink) {
    jpeg_decompress_struct info{};
    JumpingErrorManager errors{};
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = JumpBack;
    errors.standard.output_message = IgnoreMessage;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 ||
        PrepareRows(sink, static_cast<int>(info.output_width),
                    static_cast<int>(info.output_height)) == nullptr) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = sink.image->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data) {
    if (data.isEmpty()) {
        return {};
    }
    QImage image;
    RowSink sink{&image};
    if (!DecodeInto(reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<unsigned long>(data.size()), sink)) {
        return {};
    }
    return image;
}
