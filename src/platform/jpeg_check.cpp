#include "platform/jpeg_check.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// After jpeglib.h: its messages depend on the library's version.
#include <jerror.h>

namespace ormelune {

namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool damaged;
};

void onError(j_common_ptr cinfo)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// The warnings that mean pixels were made up: the data ended or could not
// be decoded. Others (a stray byte between segments, an odd JFIF version,
// a damaged colour profile) leave every pixel as the camera wrote it.
bool losesPixels(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
#if JPEG_LIB_VERSION >= 70 || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
        return true;
    default: return false;
    }
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0 || !losesPixels(cinfo->err->msg_code))
        return;
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    manager->damaged = true;
    onError(cinfo);
}

void ignoreMessage(j_common_ptr) { }

// Kept free of C++ objects with destructors: a longjmp out of libjpeg must
// not skip any. The row buffer is libjpeg's own, freed with the decoder.
bool decodeRows(const uchar *data, unsigned long size, ErrorManager *errors)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors->base);
    errors->base.error_exit = onError;
    errors->base.emit_message = onMessage;
    errors->base.output_message = ignoreMessage;
    errors->message[0] = '\0';
    errors->damaged = false;
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    // Reads on to the end-of-picture mark: a file cut after its last row
    // still lacks it.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

JpegCheck::Outcome JpegCheck::check(const uchar *data, qsizetype size, QString *detail)
{
    if (!data || size <= 0)
        return Outcome::NotReadable;
    ErrorManager errors;
    if (decodeRows(data, static_cast<unsigned long>(size), &errors))
        return Outcome::Whole;
    if (detail)
        *detail = QString::fromLocal8Bit(errors.message);
    return errors.damaged ? Outcome::Damaged : Outcome::NotReadable;
}

} // namespace ormelune
