/*
 * Turns a QImage into JPEG bytes in memory through libjpeg. encode first settles all that needs Qt
 * objects (grey or colour, pixel conversion, profile, resolution), lays it out as plain pointers
 * and numbers in a Source, and hands that to encodeRows. encodeRows drives the compressor row by
 * row; an error raised inside libjpeg jumps back into it and comes out as false with a message. On
 * success encode copies the malloc'd result into a QByteArray.
 */
#include "platform/jpeg_writer.h"

#include <QColorSpace>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace ormelune {

namespace {

constexpr int kMaxSide = 65535; // the format's own limit

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to encodeRows with the message.
struct ErrorManager
{
    // Must stay the first member: onError receives the address of this base through cinfo->err and
    // casts it back to the whole ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void ignoreMessage(j_common_ptr) { }

struct Source
{
    const uchar *bits;
    qsizetype bytesPerLine;
    int width;
    int height;
    int components; // 1 grey, 3 RGB
    int quality;
    UINT16 dotsPerInch; // 0 when unknown
    const uchar *icc;
    unsigned iccSize;
};

// Kept free of C++ objects with destructors: a longjmp out of libjpeg must
// not skip any. Returns false with `message` filled on failure; on success
// `*out` is a malloc'd buffer the caller frees.
bool encodeRows(const Source &src, unsigned char **out, unsigned long *outSize, char *message)
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.base);
    // jpeg_std_error fills in the default handlers, so ours go in after it; the default error_exit
    // would end the process.
    errors.base.error_exit = onError;
    errors.base.output_message = ignoreMessage;
    errors.message[0] = '\0';
    *out = nullptr;
    *outSize = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(*out);
        *out = nullptr;
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(src.width);
    cinfo.image_height = JDIMENSION(src.height);
    cinfo.input_components = src.components;
    cinfo.in_color_space = src.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Chooses its defaults from in_color_space, which must therefore be set before. Called any
    // later, it would overwrite the quality, sampling and density set below.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, src.quality, TRUE);
    // Every channel sampled at full resolution.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE; // smaller file, same pixels
    cinfo.dct_method = JDCT_ISLOW;
    if (src.dotsPerInch > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = src.dotsPerInch;
        cinfo.Y_density = src.dotsPerInch;
    }
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes the profile's markers after jpeg_start_compress and before the first row.
    if (src.iccSize > 0)
        jpeg_write_icc_profile(&cinfo, src.icc, src.iccSize);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The step is bytesPerLine, since QImage pads its rows to 4 bytes: 5 RGB pixels fill 15
        // bytes, but rows start 16 apart. jpeg_write_scanlines advances next_scanline, which ends
        // the loop.
        JSAMPROW row = const_cast<JSAMPROW>(src.bits + qsizetype(cinfo.next_scanline) * src.bytesPerLine);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QByteArray JpegWriter::encode(const QImage &image, int quality, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QByteArray();
    };
    if (image.isNull())
        return fail(QStringLiteral("image vide"));
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        return fail(QStringLiteral("image trop grande pour le JPEG (%1 × %2)").arg(image.width()).arg(image.height()));

    const bool grey = image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16
        || (image.format() == QImage::Format_Indexed8 && image.isGrayscale());
    const QImage pixels = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (pixels.isNull())
        return fail(QStringLiteral("mémoire insuffisante"));
    const QByteArray icc = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    // Qt counts dots per metre: 11811 × 0.0254 is 299.9994, rounded to 300. The horizontal figure
    // serves both axes.
    const long dpi = qRound64(image.dotsPerMeterX() * 0.0254);

    // Borrows its pointers from pixels and icc, which have to live until encodeRows returns.
    Source src;
    src.bits = pixels.constBits();
    src.bytesPerLine = pixels.bytesPerLine();
    src.width = pixels.width();
    src.height = pixels.height();
    src.components = grey ? 1 : 3;
    src.quality = qBound(1, quality, 100);
    // A value that does not fit the 16-bit field becomes 0, and encodeRows then leaves libjpeg's
    // default density.
    src.dotsPerInch = dpi > 0 && dpi <= 65535 ? UINT16(dpi) : 0;
    src.icc = reinterpret_cast<const uchar *>(icc.constData());
    src.iccSize = unsigned(icc.size());

    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    char message[JMSG_LENGTH_MAX];
    if (!encodeRows(src, &out, &outSize, message))
        return fail(QString::fromLocal8Bit(message));
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

} // namespace ormelune
