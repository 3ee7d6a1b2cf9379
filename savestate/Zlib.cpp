#include "savestate/Zlib.h"

#include "savestate/Errors.h"

#include <algorithm>
#include <zlib.h>

namespace {

int WindowBits(Wrapping wrapping) {
    return wrapping == Wrapping::Gzip ? 15 + 16 : 15;
}

} // namespace

Inflated InflateAtMost(std::span<const std::uint8_t> stream, std::size_t largest,
                       Wrapping wrapping) {
    Inflated result;
    z_stream z{};
    if (inflateInit2(&z, WindowBits(wrapping)) != Z_OK) {
        return result;
    }
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    // One byte more than the bound tells a stream that would go beyond it.
    result.bytes.resize(std::min<std::size_t>(largest + 1, 1u << 16));
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.total_out == result.bytes.size()) {
            if (result.bytes.size() > largest) {
                break;
            }
            result.bytes.resize(std::min(largest + 1, result.bytes.size() * 2));
        }
        z.next_out = result.bytes.data() + z.total_out;
        z.avail_out = static_cast<uInt>(result.bytes.size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && z.avail_in == 0) {
            break; // the stream ends before its end
        }
        if (status == Z_BUF_ERROR) {
            status = Z_OK;
        }
    }
    result.complete = status == Z_STREAM_END && z.total_out <= largest;
    result.tooLarge = z.total_out > largest;
    result.consumed = z.total_in;
    result.bytes.resize(std::min<std::size_t>(z.total_out, largest));
    inflateEnd(&z);
    return result;
}

Bytes DeflateAll(const Bytes& bytes, Wrapping wrapping) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, WindowBits(wrapping), 9,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw EWriteError("Cannot compress the save state");
    }
    Bytes packed(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        throw EWriteError("Cannot compress the save state");
    }
    return packed;
}
