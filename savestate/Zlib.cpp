#include "savestate/Zlib.h"

#include "savestate/Errors.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace {

constexpr std::size_t FirstBuffer = std::size_t{1} << 16;
// zlib counts its buffers in uInt; a longer span is fed in pieces.
constexpr std::size_t LargestPiece = std::numeric_limits<uInt>::max();

// In zlib 15 asks for the largest window, 32 KiB, and adding 16 selects the gzip header and
// trailer in place of zlib's own.
int WindowBits(Wrapping wrapping) {
    return wrapping == Wrapping::Gzip ? 15 + 16 : 15;
}

// An inflate stream that ends itself.
class Inflater {
public:
    explicit Inflater(Wrapping wrapping)
        : ready_(inflateInit2(&z_, WindowBits(wrapping)) == Z_OK) {}
    // A copy would make two destructors release the same zlib state.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
        if (ready_) {
            inflateEnd(&z_);
        }
    }
    bool ready() const { return ready_; }
    void Reset() { inflateReset(&z_); }

    // Inflates one stream from the start of in, appending to out (whose first size bytes are
    // output); out never grows past largest + 1 bytes, so one byte more than the bound tells a
    // stream that would go beyond it. Returns zlib's last status.
    int Stream(std::span<const std::uint8_t> in, Bytes& out, std::size_t& size, std::size_t largest,
               std::size_t& consumed);

private:
    // Zeroed, so that zlib uses its default allocators; declared before ready_, whose initializer
    // already passes it to inflateInit2.
    z_stream z_{};
    bool ready_;
};

// Doubles the buffer, at least to 65536 bytes and at most to largest + 1. With largest 100000,
// size 0 gives 65536, and 65536 is above half the cap, so the next step gives 100001. Comparing
// with cap / 2 keeps size * 2 from overflowing.
std::size_t Grown(std::size_t size, std::size_t largest) {
    const std::size_t cap =
        largest == std::numeric_limits<std::size_t>::max() ? largest : largest + 1;
    return std::min(cap, std::max(FirstBuffer, size > cap / 2 ? cap : size * 2));
}

int Inflater::Stream(std::span<const std::uint8_t> in, Bytes& out, std::size_t& size,
                     std::size_t largest, std::size_t& consumed) {
    consumed = 0;
    for (;;) {
        if (size == out.size()) {
            // The extra byte was produced, so the stop is reported through size, not through the
            // status: Finish compares size with largest.
            if (size > largest) {
                return Z_OK;
            }
            out.resize(Grown(size, largest));
        }
        const std::size_t fed = std::min(in.size() - consumed, LargestPiece);
        const std::size_t room = std::min(out.size() - size, LargestPiece);
        z_.next_in = const_cast<Bytef*>(in.data() + consumed);
        z_.avail_in = static_cast<uInt>(fed);
        z_.next_out = out.data() + size;
        z_.avail_out = static_cast<uInt>(room);
        const int status = inflate(&z_, Z_NO_FLUSH);
        // avail_in is what zlib left unread, so bytes after the stream's end are not counted as
        // consumed.
        consumed += fed - z_.avail_in;
        size += room - z_.avail_out;
        if (status == Z_BUF_ERROR && size == out.size()) {
            continue; // the output was full
        }
        if (status != Z_OK) {
            return status; // ended, damaged, or the input ends before the stream does
        }
    }
}

// With largest 100 and size 101, tooLarge is set, complete stays false and the first 100 bytes are
// kept. A damaged or cut-off stream likewise keeps what it gave before it stopped.
void Finish(Inflated& result, int status, std::size_t size, std::size_t largest) {
    result.tooLarge = size > largest;
    result.complete = status == Z_STREAM_END && !result.tooLarge;
    result.bytes.resize(std::min(size, largest));
}

} // namespace

Inflated InflateAtMost(std::span<const std::uint8_t> stream, std::size_t largest,
                       Wrapping wrapping) {
    Inflated result;
    Inflater inflater(wrapping);
    if (!inflater.ready()) {
        return result;
    }
    std::size_t size = 0;
    const int status = inflater.Stream(stream, result.bytes, size, largest, result.consumed);
    Finish(result, status, size, largest);
    return result;
}

Inflated InflateGzipMembers(std::span<const std::uint8_t> stream, std::size_t largest) {
    Inflated result;
    Inflater inflater(Wrapping::Gzip);
    if (!inflater.ready()) {
        return result;
    }
    std::size_t size = 0;
    int status = Z_OK;
    do {
        if (result.consumed > 0) {
            // A stream that has ended gives nothing more until it is reset.
            inflater.Reset();
        }
        std::size_t used = 0;
        status =
            inflater.Stream(stream.subspan(result.consumed), result.bytes, size, largest, used);
        result.consumed += used;
    } while (status == Z_STREAM_END && size <= largest &&
             BeginsGzip(stream.subspan(result.consumed)));
    Finish(result, status, size, largest);
    return result;
}

namespace {

Inflated Told(Inflated inflated, std::size_t streamSize, std::size_t bound,
              const InflateWords& words, const StateFailures& failures) {
    if (inflated.tooLarge) {
        failures.Damaged(words.beyond);
    }
    if (!inflated.complete) {
        failures.Damaged(words.fails);
    }
    if (words.fewer && inflated.bytes.size() != bound) {
        failures.Damaged(words.fewer(inflated.bytes.size()));
    }
    if (!words.after.empty() && inflated.consumed != streamSize) {
        failures.Damaged(words.after);
    }
    return inflated;
}

} // namespace

Inflated InflateTold(std::span<const std::uint8_t> stream, std::size_t bound, Wrapping wrapping,
                     const InflateWords& words, const StateFailures& failures) {
    return Told(InflateAtMost(stream, bound, wrapping), stream.size(), bound, words, failures);
}

Inflated InflateMembersTold(std::span<const std::uint8_t> stream, std::size_t bound,
                            const InflateWords& words, const StateFailures& failures) {
    return Told(InflateGzipMembers(stream, bound), stream.size(), bound, words, failures);
}

Bytes DeflateAll(const Bytes& bytes, Wrapping wrapping) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, WindowBits(wrapping), 9,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw EWriteError("Cannot compress the save state");
    }
    // deflateBound leaves room for the whole result, as a single deflate call with Z_FINISH needs.
    Bytes packed(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    // Tested after deflateEnd, so the throw leaves no zlib state behind.
    if (status != Z_STREAM_END) {
        throw EWriteError("Cannot compress the save state");
    }
    return packed;
}

bool BeginsGzip(std::span<const std::uint8_t> bytes) {
    // The length is tested first: an empty rest or a lone 0x1F gives false, which ends the loop
    // over members.
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

bool BeginsZlib(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t Deflate32K = 0x78;
    // The header's two bytes, read as one big-endian number, are a multiple of 31.
    if (bytes.size() < 2 || bytes[0] != Deflate32K || (bytes[0] * 256 + bytes[1]) % 31 != 0) {
        return false;
    }
    Inflater inflater(Wrapping::Zlib);
    if (!inflater.ready()) {
        return false;
    }
    // Bytes that are no stream fail within their first few hundred; the bound only keeps the
    // look at a real stream short.
    constexpr std::size_t Looked = std::size_t{1} << 16;
    Bytes out;
    std::size_t size = 0;
    std::size_t consumed = 0;
    const int status = inflater.Stream(bytes, out, size, Looked, consumed);
    // Z_BUF_ERROR: the bytes end before the stream does, which a start of one may.
    return status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR;
}
