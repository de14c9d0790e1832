#include "platform/imaging/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "platform/imaging/PictureLimits.h"

namespace
{

// The library reports fatal errors by calling error_exit, which must not
// return: it jumps back to the call that set up the error manager.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warned = false;
};

void ErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// The encoder's warnings stay quiet; trace messages are ignored.
void EmitMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

// A warning of the decoder (a stream cut short, which the library would pad
// out with grey; a corrupt segment it would get over) means the picture is
// not the one that was stored: decoding stops there, as at an error, rather
// than going on to fill the rest of a possibly large picture.
void DecodeWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    err->warned = true;
    std::longjmp(err->jump, 1);
}

void Fail(QString* why, const char* text)
{
    if (why)
        *why = QString::fromLocal8Bit(text);
}

// The encoder writes straight into the caller's byte array, which starts at
// the picture's own size (a grey picture seldom codes larger) and doubles
// when full: no growing through smaller buffers and no copy at the end, a
// full picture's code being most of a megabyte.
struct ByteArrayDestination {
    jpeg_destination_mgr pub;
    QByteArray* out;
    qsizetype first;
};

// Sizes the array; false when the memory is not there. (The library's
// error exit jumps, which must not happen from inside a handler.)
bool Resize(QByteArray& bytes, qsizetype size)
{
    try {
        bytes.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void StartBytes(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    // Old contents are not kept: an array too small or shared starts afresh
    // rather than being copied as it grows.
    if (dest->out->capacity() < dest->first || !dest->out->isDetached())
        *dest->out = QByteArray();
    if (!Resize(*dest->out, dest->first))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
    dest->pub.free_in_buffer = static_cast<size_t>(dest->out->size());
}

boolean MoreBytes(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    const qsizetype used = dest->out->size();
    if (!Resize(*dest->out, used * 2))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data()) + used;
    dest->pub.free_in_buffer = static_cast<size_t>(dest->out->size() - used);
    return TRUE;
}

void EndBytes(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    const qsizetype used = dest->out->size() - static_cast<qsizetype>(dest->pub.free_in_buffer);
    dest->out->resize(used);
    // Memory well beyond the code is given back (in place, without a copy).
    if (dest->out->capacity() > used + used / 4)
        dest->out->squeeze();
}

} // namespace

bool EncodeGrayJpeg(const uint8_t* pixels, int width, int height, int stride, int quality, QByteArray& out,
    QString* why)
{
    if (!pixels || width <= 0 || height <= 0 || stride < width) {
        Fail(why, "no picture to encode");
        return false;
    }
    jpeg_compress_struct cinfo {};
    ErrorManager err {};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    ByteArrayDestination dest {};
    dest.pub.init_destination = StartBytes;
    dest.pub.empty_output_buffer = MoreBytes;
    dest.pub.term_destination = EndBytes;
    dest.out = &out;
    dest.first = std::min<qsizetype>(static_cast<qsizetype>(width) * height + 4096, qsizetype { 16 } << 20);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        out.clear();
        Fail(why, err.message);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool EncodeGrayJpeg(const QImage& picture, int quality, QByteArray& out, QString* why)
{
    if (picture.isNull()) {
        Fail(why, "no picture to encode");
        return false;
    }
    const QImage grey
        = picture.format() == QImage::Format_Grayscale8 ? picture : picture.convertToFormat(QImage::Format_Grayscale8);
    return EncodeGrayJpeg(
        grey.constBits(), grey.width(), grey.height(), static_cast<int>(grey.bytesPerLine()), quality, out, why);
}

namespace
{

// The decoding proper, with no object whose destructor a jump would skip:
// the picture it fills lives in the caller's frame.
bool decodeJpegInto(const QByteArray& stream, QImage& result, QString* why)
{
    jpeg_decompress_struct cinfo {};
    ErrorManager err {};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = DecodeWarning;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (why)
            *why = (err.warned ? QStringLiteral("is damaged or cut short (%1)")
                               : QStringLiteral("is no JPEG picture that can be read (%1)"))
                       .arg(QString::fromLocal8Bit(err.message));
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(
        &cinfo, reinterpret_cast<const unsigned char*>(stream.constData()), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        if (why)
            *why = PictureTooLargeReason(cinfo.image_width, cinfo.image_height);
        return false;
    }
    const bool grey = cinfo.num_components == 1;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    result = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
        grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (result.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        Fail(why, "is too large for the memory");
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result.scanLine(static_cast<int>(cinfo.output_scanline));
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&cinfo);
            Fail(why, "is cut short");
            return false;
        }
    }
    // Reading on to the end marker catches damage after the last row.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

bool DecodeJpeg(const QByteArray& stream, QImage& picture, QString* why)
{
    if (stream.isEmpty()) {
        Fail(why, "is empty");
        return false;
    }
    QImage result;
    if (!decodeJpegInto(stream, result, why))
        return false;
    picture = std::move(result);
    return true;
}
