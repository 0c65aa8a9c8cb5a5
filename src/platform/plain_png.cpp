/*
 * Walks the chunks of a PNG to judge it or to thin it out, without ever building the picture.
 * chunkAt() is the common reader: it returns a chunk only when it fits in the bytes and its
 * checksum matches, and both walks move on from the chunk it gave. sizeOf() checks the header,
 * works out how many bytes the filtered rows must take, then follows the order of the chunks while
 * PixelCount inflates the IDAT data and only counts it. stripped() copies the allowed chunks and
 * checks no order.
 */
#include "platform/plain_png.h"

#include <array>
#include <zlib.h>

namespace ormelune {

namespace {

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr qsizetype kChunkOverhead = 12; // length, type, checksum

// Big-endian, as PNG stores its numbers. The cast through uchar matters where char is signed: 0x89
// would otherwise widen to 0xffffff89. The caller makes sure that four bytes are there.
quint32 wordAt(const QByteArray &bytes, qsizetype at)
{
    auto byte = [&](qsizetype i) { return quint32(uchar(bytes.at(i))); };
    return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
}

// Offsets into the PNG, not copies. Four bytes of checksum follow the data, so the next chunk
// starts at data + length + 4.
struct Chunk
{
    QByteArray type;
    qsizetype data = 0; // where its data starts
    qsizetype length = 0;
};

// The chunk at `at`, when it is whole and its checksum is right.
std::optional<Chunk> chunkAt(const QByteArray &png, qsizetype at)
{
    // Also refuses an `at` past the end, where the difference is negative.
    if (png.size() - at < kChunkOverhead)
        return std::nullopt;
    const quint32 length = wordAt(png, at);
    // The length is compared with what is left rather than added to `at`, so no sum can overflow.
    // PNG itself stops lengths at 2^31 - 1.
    if (length > quint32(0x7fffffff) || qsizetype(length) > png.size() - at - kChunkOverhead)
        return std::nullopt;
    const Chunk chunk{png.mid(at + 4, 4), at + 8, qsizetype(length)};
    // The checksum covers the type and the data, not the length field.
    const auto *typeAndData = reinterpret_cast<const Bytef *>(png.constData() + at + 4);
    if (::crc32(0, typeAndData, uInt(4 + length)) != wordAt(png, at + 8 + length))
        return std::nullopt;
    return chunk;
}

// Samples per pixel. sizeOf() calls it after knownDepth(), so the 0 of an unknown colour type is
// not used there.
int channels(int colour)
{
    switch (colour) {
    case 0: return 1; // grey
    case 2: return 3; // red, green, blue
    case 3: return 1; // palette index
    case 4: return 2; // grey, alpha
    case 6: return 4; // red, green, blue, alpha
    }
    return 0;
}

bool knownDepth(int colour, int depth)
{
    switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    }
    return false;
}

// Bytes of filtered rows a picture of that size takes, every row with its
// filter byte; interlaced, the seven passes' rows.
qint64 rowBytes(qint64 w, qint64 h, qint64 bitsPerPixel, bool interlaced)
{
    // Each row is rounded up to whole bytes, plus its filter byte: 10 pixels of 1 bit take 1 + 17
    // / 8 = 3 bytes. A pass without columns or rows takes nothing, not even filter bytes.
    auto rows = [&](qint64 pw, qint64 ph) { return pw > 0 && ph > 0 ? ph * (1 + (pw * bitsPerPixel + 7) / 8) : 0; };
    if (!interlaced)
        return rows(w, h);
    // First column and row of a pass, then its steps across and down.
    struct Pass
    {
        int x0, y0, dx, dy;
    };
    constexpr std::array<Pass, 7> passes{
        {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
    qint64 total = 0;
    // Rounded up: the second pass starts at column 4 in steps of 8, so a width of 5 gives (5 - 4 +
    // 7) / 8 = 1 column and a width of 4 gives none.
    for (const Pass &pass : passes)
        total += rows((w - pass.x0 + pass.dx - 1) / pass.dx, (h - pass.y0 + pass.dy - 1) / pass.dy);
    return total;
}

// Inflates the IDATs' data one after the other, into nothing: whether it
// gives exactly `expected` bytes and its stream ends with the last IDAT.
class PixelCount
{
public:
    PixelCount() { m_ready = ::inflateInit(&m_stream) == Z_OK; }
    ~PixelCount() { ::inflateEnd(&m_stream); }
    // A copy would share zlib's inner state and free it twice.
    PixelCount(const PixelCount &) = delete;
    PixelCount &operator=(const PixelCount &) = delete;

    // Called once per IDAT; the stream and the count carry over from one call to the next. An
    // empty IDAT passes.
    bool feed(const char *data, qsizetype size, qint64 expected)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = uInt(size);
        while (m_ready && m_stream.avail_in > 0) {
            if (m_ended)
                return false; // data after the end of the stream
            // The same scratch is overwritten at each turn, so memory stays at 64 KB whatever the
            // stream inflates to.
            m_stream.next_out = m_scratch.data();
            m_stream.avail_out = uInt(m_scratch.size());
            const int rc = ::inflate(&m_stream, Z_NO_FLUSH);
            m_inflated += qint64(m_scratch.size() - m_stream.avail_out);
            // Tested after each turn, so a stream that swells past the count is dropped early.
            if (m_inflated > expected || (rc != Z_OK && rc != Z_STREAM_END))
                return false;
            m_ended = rc == Z_STREAM_END;
            if (rc == Z_OK && m_stream.avail_out > 0 && m_stream.avail_in > 0)
                return false; // no progress
        }
        return m_ready;
    }
    // Too few bytes fail here, as does a stream cut before its end.
    bool gave(qint64 expected) const { return m_ready && m_ended && m_inflated == expected; }

private:
    // Zeroed before inflateInit(), which reads the allocator fields: null ones select zlib's own.
    z_stream m_stream{};
    std::array<Bytef, 65536> m_scratch{};
    qint64 m_inflated = 0;
    bool m_ready = false;
    bool m_ended = false;
};

} // namespace

namespace PlainPng {

bool isAllowedChunk(const QByteArray &type, bool withResolution)
{
    return type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND"
        || (withResolution && type == "pHYs");
}

std::optional<QSize> sizeOf(const QByteArray &png, const QSize &largest, bool withResolution)
{
    if (!png.startsWith(kSignature))
        return std::nullopt;
    const std::optional<Chunk> header = chunkAt(png, kSignature.size());
    // Thirteen bytes exactly, which keeps the fixed offsets below, up to data + 12, inside the
    // chunk.
    if (!header || header->type != "IHDR" || header->length != 13)
        return std::nullopt;
    // Held in 64 bits, so a width above 2^31 stays positive and fails the comparison with
    // `largest`.
    const qint64 w = wordAt(png, header->data), h = wordAt(png, header->data + 4);
    const int depth = uchar(png.at(header->data + 8)), colour = uchar(png.at(header->data + 9));
    const int compression = uchar(png.at(header->data + 10)), filter = uchar(png.at(header->data + 11));
    const int interlace = uchar(png.at(header->data + 12));
    if (w < 1 || h < 1 || w > largest.width() || h > largest.height() || !knownDepth(colour, depth) || compression != 0
        || filter != 0 || interlace > 1)
        return std::nullopt;
    // For example 10 × 10 pixels of 8-bit red, green, blue, alpha: 10 × (1 + 40) = 410 bytes.
    const qint64 expected = rowBytes(w, h, qint64(depth) * channels(colour), interlace == 1);

    PixelCount pixels;
    bool palette = false, transparency = false, pixelsSeen = false;
    qsizetype at = header->data + header->length + 4;
    for (;;) {
        const std::optional<Chunk> chunk = chunkAt(png, at);
        if (!chunk || !isAllowedChunk(chunk->type, withResolution) || chunk->type == "IHDR")
            return std::nullopt;
        // Moved on before the tests, so that `continue` goes to the next chunk and IEND can
        // compare its own end with the size of the file.
        at = chunk->data + chunk->length + 4;
        const QByteArray &type = chunk->type;
        if (type == "IEND") {
            // The end, empty, last, after the pixels and the palette a
            // palette picture needs.
            if (chunk->length != 0 || at != png.size() || !pixelsSeen || (colour == 3 && !palette))
                return std::nullopt;
            break;
        }
        if (type == "IDAT") {
            if (!pixels.feed(png.constData() + chunk->data, chunk->length, expected))
                return std::nullopt;
            pixelsSeen = true;
            continue;
        }
        if (pixelsSeen) // the IDATs stand together, before the end alone
            return std::nullopt;
        if (type == "PLTE") {
            // One palette at most, before any transparency and not in a grey picture: whole
            // entries of three bytes, 256 at the most.
            if (palette || transparency || colour == 0 || colour == 4 || chunk->length == 0 || chunk->length % 3 != 0
                || chunk->length > 256 * 3)
                return std::nullopt;
            palette = true;
        } else if (type == "tRNS") {
            // Grey names one 16-bit sample (2 bytes) and colour three (6 bytes), both exactly. A
            // palette picture may give fewer than 256 values, but after its palette. Types with
            // alpha allow none.
            const qsizetype allowed = colour == 0 ? 2 : colour == 2 ? 6 : colour == 3 ? 256 : 0;
            if (transparency || allowed == 0 || chunk->length > allowed || (colour != 3 && chunk->length != allowed)
                || (colour == 3 && !palette))
                return std::nullopt;
            transparency = true;
        } else if (type == "pHYs" && chunk->length != 9) {
            return std::nullopt;
        }
    }
    if (!pixels.gave(expected))
        return std::nullopt;
    return QSize(int(w), int(h));
}

QByteArray stripped(const QByteArray &png)
{
    if (!png.startsWith(kSignature))
        return png;
    QByteArray kept = kSignature;
    for (qsizetype at = kSignature.size(); at < png.size();) {
        const std::optional<Chunk> chunk = chunkAt(png, at);
        // One broken chunk gives the input back whole rather than a shortened picture.
        if (!chunk)
            return png;
        const qsizetype end = chunk->data + chunk->length + 4;
        // Copied with its length and checksum, which therefore stay right.
        if (isAllowedChunk(chunk->type))
            kept += png.mid(at, end - at);
        at = end;
    }
    return kept;
}

} // namespace PlainPng

} // namespace ormelune
