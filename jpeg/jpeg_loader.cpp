// SPDX-License-Identifier: MIT
// The JPEG loader: libjpeg reads the file through the program's own file
// reader; its rows go into the packed DIB turned as the EXIF orientation
// says (a phone's portrait photo shows upright).
//
// What each JPEG becomes:
//   grey                      8-bit DIB of 256 greys
//   YCbCr, RGB                24-bit DIB (libjpeg gives blue, green, red)
//   CMYK, YCCK                24-bit DIB; the inks are stored inverted, as
//                             Adobe's programs write them: red = C x K / 255
// Baseline, progressive and arithmetic-coded files alike; a progressive file
// cut short shows what its scans made, a sequential one its rows up to the
// cut and black below.
//
// libjpeg reports a fatal error through error_exit, which may not return:
// it jumps back to the setjmp of the function that called into libjpeg. The
// two functions that do so under a setjmp (JpegReadHeader and JpegReadRows)
// are written as C: they hold nothing that has a destructor, and everything
// they change lives in the load's record.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h wants FILE and size_t declared before it
#include <cstring>

#include "dib/dib.h"
#include "dib/load.h"
#include "jpeg/jpeg.h"
#include "jpeg/jpeg_internal.h"
#include "platform/platform.h"

// After the layer's headers: libjpeg's own TRUE and FALSE are macros.
#include <jpeglib.h>

namespace {

constexpr JDIMENSION JPEG_STRIP_ROWS = 64;  // rows taken at once when they are turned or converted
// A multi-scan file shows what its first scans made once they have done
// this much work: each scan passes over every block of its components, and
// a few bytes make a scan. A scan's work is, for each of its blocks, the
// coefficients of its band plus JPEG_BLOCK_VISIT_WORK for the visit itself,
// so that a flood of one-coefficient scans is bounded too. The budget is
// JPEG_SCAN_WORK_PER_BLOCK for every block of the picture: 16 passes over
// each coefficient. libjpeg's own progressive script costs 239 a luma block
// and 144 a chroma block; one scan for every coefficient (64 scans a
// component) 576.
constexpr uint64_t JPEG_BLOCK_VISIT_WORK = 8;
constexpr uint64_t JPEG_SCAN_WORK_PER_BLOCK = 16 * DCTSIZE2;
// And never more scans than this, whatever their size.
constexpr int JPEG_MAX_SCANS = 500;
constexpr JOCTET JPEG_END_OF_IMAGE[2] = {0xFF, JPEG_EOI};
constexpr int JPEG_EXIF_MARKER = JPEG_APP0 + 1;
constexpr uint8_t EXIF_SIGNATURE[6] = {'E', 'x', 'i', 'f', 0, 0};

// How libjpeg's pixels become the DIB's.
enum class JpegPixels : uint8_t {
    Copy,  // as libjpeg gives them: grey, or blue, green, red
    Rgb,   // red, green, blue (a libjpeg without the extended colour spaces)
    Cmyk,  // inverted C, M, Y, K
};

// One load: the file, libjpeg's structures, what the header said and where
// the rows go.
struct JpegLoadRecord {
    LoadContext* context = nullptr;  // the load this record's rows are for
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    FileReaderRecord reader;
    bool created = false;    // cinfo needs jpeg_destroy_decompress
    bool sourceDry = false;  // the file has ended (or its scans were cut off): libjpeg reads an end marker
    bool multiScan = false;  // progressive, or one component a scan: all input is read before the first row
    bool stopped = false;    // the user asked for the load to end
    bool rowsRead = false;   // libjpeg has given at least one row
    bool exifSeen = false;   // the first EXIF block was read: it alone decides the orientation
    JpegOrientation orientation = JPEG_ORIENT_NORMAL;
    JpegPixels pixels = JpegPixels::Copy;
    int inputBytes = 0;      // bytes a pixel as libjpeg gives it: 1, 3 or 4
    int pixelBytes = 0;      // bytes a pixel in the DIB: 1 or 3
    JDIMENSION width = 0;    // the stored picture, before it is turned: 1..65500
    JDIMENSION height = 0;
    uint64_t workBytes = 0;  // what libjpeg holds for a multi-scan picture
    uint64_t scanWork = 0;   // the work of the scans begun so far (JPEG_BLOCK_VISIT_WORK)
    uint64_t scanWorkBudget = 0;
    int scanCounted = 0;     // the last scan whose work is in scanWork
    RGBQUAD colors[GREY_TABLE_ENTRIES] = {};
    uint8_t* bits = nullptr;  // the packed DIB's pixel area
    // Pixel (x, y) of the stored picture, y from its top, goes to
    // bits + origin + x * xStep + y * yStep.
    ptrdiff_t origin = 0;
    ptrdiff_t xStep = 0;
    ptrdiff_t yStep = 0;
    HGLOBAL stripBlock = 0;  // stripRows rows of inputBytes x width when the rows are turned or converted
    JDIMENSION stripRows = 0;  // 1..JPEG_STRIP_ROWS, no more than the picture has
    uint8_t* strip = nullptr;
};

JpegLoadRecord* LoadOf(j_common_ptr common) { return static_cast<JpegLoadRecord*>(common->client_data); }
JpegLoadRecord* LoadOf(j_decompress_ptr cinfo) { return static_cast<JpegLoadRecord*>(cinfo->client_data); }

[[noreturn]] void JpegFail(j_common_ptr common) { std::longjmp(LoadOf(common)->jump, 1); }

// Warnings (corrupt data libjpeg stepped over) are not shown anywhere.
void JpegQuiet(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// Handles a waiting message; ends the load when the user asked.
void JpegPump(JpegLoadRecord* load) {
    if (HostPumpPendingMessage(*load->context)) {
        load->stopped = true;
        NoteLoadFailure(*load->context, LoadFailure::Stopped);  // heard only when there is no picture
        std::longjmp(load->jump, 1);
    }
}

// The next block of the file; once it has ended, an end marker as often as
// asked, which ends the picture where the data stopped. Each block read
// also handles a waiting message: between the rows libjpeg calls the
// progress monitor, but not while it reads markers, and a file can hold
// megabytes of them.
boolean JpegFillInput(j_decompress_ptr cinfo) {
    JpegLoadRecord* load = LoadOf(cinfo);
    if (!load->sourceDry && RefillFileReader(&load->reader) > 0) {
        load->source.next_input_byte = load->reader.buffer;
        load->source.bytes_in_buffer = load->reader.readBufferLeft;
        load->reader.readBufferLeft = 0;  // all of it is libjpeg's now
        JpegPump(load);
        return TRUE;
    }
    load->sourceDry = true;
    load->source.next_input_byte = JPEG_END_OF_IMAGE;
    load->source.bytes_in_buffer = sizeof JPEG_END_OF_IMAGE;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count) {
    JpegLoadRecord* load = LoadOf(cinfo);
    if (count <= 0) return;
    auto left = static_cast<unsigned long>(count);
    while (left > load->source.bytes_in_buffer) {
        left -= static_cast<unsigned long>(load->source.bytes_in_buffer);
        JpegFillInput(cinfo);
        if (load->sourceDry) return;  // the end marker stays to be read
    }
    load->source.next_input_byte += left;
    load->source.bytes_in_buffer -= left;
}

// The work a scan adds when it begins (see JPEG_SCAN_WORK_PER_BLOCK).
uint64_t JpegScanWork(j_decompress_ptr cinfo) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* comp = cinfo->cur_comp_info[i];
        if (comp) blocks += uint64_t{comp->width_in_blocks} * comp->height_in_blocks;
    }
    const int band = cinfo->progressive_mode ? std::clamp(cinfo->Se - cinfo->Ss + 1, 1, DCTSIZE2) : DCTSIZE2;
    return blocks * (static_cast<uint64_t>(band) + JPEG_BLOCK_VISIT_WORK);
}

// Called by libjpeg between rows and between the parts of a scan: handles a
// waiting message, ends the load when the user asked, and ends the input
// at the scan that passes the work budget or JPEG_MAX_SCANS: that scan and
// those after it are read as if the file ended there.
void JpegProgress(j_common_ptr common) {
    JpegLoadRecord* load = LoadOf(common);
    j_decompress_ptr cinfo = &load->cinfo;
    if (load->multiScan && !load->sourceDry && cinfo->input_scan_number != load->scanCounted) {
        load->scanCounted = cinfo->input_scan_number;
        load->scanWork += JpegScanWork(cinfo);
        if (load->scanWork > load->scanWorkBudget || load->scanCounted > JPEG_MAX_SCANS) {
            load->sourceDry = true;
            load->source.bytes_in_buffer = 0;
        }
    }
    JpegPump(load);
}

// The input's next bytes for a marker processor of our own; JpegFillInput
// never suspends, and past the file's end it gives end markers.
void JpegTakeBytes(j_decompress_ptr cinfo, uint8_t* out, size_t count) {
    jpeg_source_mgr* src = cinfo->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0) src->fill_input_buffer(cinfo);
        const size_t n = std::min(count, src->bytes_in_buffer);
        std::memcpy(out, src->next_input_byte, n);
        src->next_input_byte += n;
        src->bytes_in_buffer -= n;
        out += n;
        count -= n;
    }
}

// The length a marker's two length bytes give to what follows them.
long JpegMarkerDataLength(j_decompress_ptr cinfo) {
    uint8_t length[2];
    JpegTakeBytes(cinfo, length, sizeof length);
    return std::max(0L, (long{length[0]} << 8 | length[1]) - 2L);
}

// An APP1 marker. The first one that is an EXIF block is read and gives the
// orientation; every other APP1 (XMP, a second EXIF block) is skipped
// unread. libjpeg's own saving of markers walks its list of them for each
// one it adds, which for a file of many markers takes seconds.
boolean JpegReadApp1(j_decompress_ptr cinfo) {
    JpegLoadRecord* load = LoadOf(cinfo);
    long left = JpegMarkerDataLength(cinfo);
    if (!load->exifSeen && left >= static_cast<long>(sizeof EXIF_SIGNATURE)) {
        uint8_t signature[sizeof EXIF_SIGNATURE];
        JpegTakeBytes(cinfo, signature, sizeof signature);
        left -= static_cast<long>(sizeof signature);
        if (std::memcmp(signature, EXIF_SIGNATURE, sizeof signature) == 0) {
            load->exifSeen = true;
            const size_t size = sizeof signature + static_cast<size_t>(left);
            auto* block = static_cast<uint8_t*>(
                cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, size));
            std::memcpy(block, signature, sizeof signature);
            JpegTakeBytes(cinfo, block + sizeof signature, static_cast<size_t>(left));
            load->orientation = JpegExifOrientation(block, size);
            return TRUE;
        }
    }
    cinfo->src->skip_input_data(cinfo, left);
    return TRUE;
}

// The coefficients libjpeg keeps for a multi-scan picture: every block of
// every component, rows of blocks rounded up to the component's sampling.
uint64_t JpegCoefficientBytes(j_decompress_ptr cinfo) {
    uint64_t bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        const uint64_t v = comp.v_samp_factor > 0 ? static_cast<uint64_t>(comp.v_samp_factor) : 1;
        const uint64_t h = comp.h_samp_factor > 0 ? static_cast<uint64_t>(comp.h_samp_factor) : 1;
        const uint64_t rows = (comp.height_in_blocks + v - 1) / v * v;
        const uint64_t columns = (comp.width_in_blocks + h - 1) / h * h;
        bytes += rows * columns * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

// Reads the markers up to the first scan and sets the colour space libjpeg
// is to give. False when the file is no JPEG this loader shows.
bool JpegReadHeader(JpegLoadRecord* load) {
    if (setjmp(load->jump)) return false;
    j_decompress_ptr cinfo = &load->cinfo;
    load->created = true;
    jpeg_create_decompress(cinfo);
    load->source.init_source = JpegInitSource;
    load->source.fill_input_buffer = JpegFillInput;
    load->source.skip_input_data = JpegSkipInput;
    load->source.resync_to_restart = jpeg_resync_to_restart;
    load->source.term_source = JpegTermSource;
    load->source.next_input_byte = nullptr;
    load->source.bytes_in_buffer = 0;
    cinfo->src = &load->source;
    load->progress.progress_monitor = JpegProgress;
    cinfo->progress = &load->progress;
    // Markers that a load keeps get a processor of their own here, which
    // reads what it keeps and skips the rest: none goes through
    // jpeg_save_markers (see JpegReadApp1).
    jpeg_set_marker_processor(cinfo, JPEG_EXIF_MARKER, JpegReadApp1);
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;

    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        load->pixels = JpegPixels::Copy;
        load->inputBytes = 1;
        load->pixelBytes = 1;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        load->pixels = JpegPixels::Cmyk;
        load->inputBytes = 4;
        load->pixelBytes = 3;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
#ifdef JCS_EXTENSIONS
        cinfo->out_color_space = JCS_EXT_BGR;
        load->pixels = JpegPixels::Copy;
#else
        cinfo->out_color_space = JCS_RGB;
        load->pixels = JpegPixels::Rgb;
#endif
        load->inputBytes = 3;
        load->pixelBytes = 3;
        break;
    default:
        return false;  // components that name no colours
    }
    load->width = cinfo->image_width;
    load->height = cinfo->image_height;
    load->multiScan = jpeg_has_multiple_scans(cinfo);
    load->workBytes = load->multiScan ? JpegCoefficientBytes(cinfo) : 0;
    load->scanWorkBudget = load->workBytes / (DCTSIZE2 * sizeof(JCOEF)) * JPEG_SCAN_WORK_PER_BLOCK;
    // libjpeg may take no more than the layer's largest block; past that it
    // stops with an error rather than ask the machine.
    cinfo->mem->max_memory_to_use = static_cast<long>(platform::GetMemoryLimits().maxBlock);
    return true;
}

// Where pixel (x, y) of the stored picture goes in a DIB of rowBytes a row,
// for each orientation (rows of the DIB run bottom-up).
void SetJpegPlacement(JpegLoadRecord* load, uint32_t rowBytes) {
    const auto r = static_cast<ptrdiff_t>(rowBytes);
    const auto p = static_cast<ptrdiff_t>(load->pixelBytes);
    const auto w = static_cast<ptrdiff_t>(load->width) - 1;
    const auto h = static_cast<ptrdiff_t>(load->height) - 1;
    struct Placement {
        ptrdiff_t origin, xStep, yStep;
    };
    Placement m{};
    switch (load->orientation) {
    case JPEG_ORIENT_MIRROR: m = {h * r + w * p, -p, -r}; break;
    case JPEG_ORIENT_ROTATE_180: m = {w * p, -p, r}; break;
    case JPEG_ORIENT_FLIP: m = {0, p, r}; break;
    case JPEG_ORIENT_TRANSPOSE: m = {w * r, -r, p}; break;
    case JPEG_ORIENT_ROTATE_90: m = {w * r + h * p, -r, -p}; break;
    case JPEG_ORIENT_TRANSVERSE: m = {h * p, r, -p}; break;
    case JPEG_ORIENT_ROTATE_270: m = {0, r, p}; break;
    default: m = {h * r, p, -r}; break;
    }
    load->origin = m.origin;
    load->xStep = m.xStep;
    load->yStep = m.yStep;
}

inline uint8_t InkTimesKey(unsigned ink, unsigned key) { return static_cast<uint8_t>((ink * key + 127) / 255); }

// Rows first..first+count-1 of the strip into their places. A row of the
// picture stays a row of the DIB unless the picture is turned a quarter; then
// it becomes a column, and the strip is walked column by column so that each
// DIB row gets its pixels of the strip together.
template <class Convert>
void PlaceRowsWith(const JpegLoadRecord* load, JDIMENSION first, JDIMENSION count, Convert convert) {
    // Locals, not the record's fields: a byte store may alias any of them,
    // which would have each one read again for every pixel.
    const size_t pixelIn = static_cast<size_t>(load->inputBytes);
    const JDIMENSION width = load->width;
    const size_t stripRowBytes = pixelIn * width;
    const ptrdiff_t xStep = load->xStep, yStep = load->yStep;
    uint8_t* const base = load->bits + load->origin + static_cast<ptrdiff_t>(first) * yStep;
    const uint8_t* const strip = load->strip;
    if (xStep == load->pixelBytes || xStep == -load->pixelBytes) {
        for (JDIMENSION i = 0; i < count; ++i) {
            uint8_t* out = base + static_cast<ptrdiff_t>(i) * yStep;
            const uint8_t* in = strip + stripRowBytes * i;
            for (JDIMENSION x = 0; x < width; ++x, out += xStep, in += pixelIn) convert(out, in);
        }
    } else {
        for (JDIMENSION x = 0; x < width; ++x) {
            uint8_t* out = base + static_cast<ptrdiff_t>(x) * xStep;
            const uint8_t* in = strip + pixelIn * x;
            for (JDIMENSION i = 0; i < count; ++i, out += yStep, in += stripRowBytes) convert(out, in);
        }
    }
}

void PlaceJpegRows(const JpegLoadRecord* load, JDIMENSION first, JDIMENSION count) {
    switch (load->pixels) {
    case JpegPixels::Cmyk:
        PlaceRowsWith(load, first, count, [](uint8_t* out, const uint8_t* in) {
            out[0] = InkTimesKey(in[2], in[3]);
            out[1] = InkTimesKey(in[1], in[3]);
            out[2] = InkTimesKey(in[0], in[3]);
        });
        break;
    case JpegPixels::Rgb:
        PlaceRowsWith(load, first, count, [](uint8_t* out, const uint8_t* in) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        });
        break;
    case JpegPixels::Copy:
        if (load->pixelBytes == 1)
            PlaceRowsWith(load, first, count, [](uint8_t* out, const uint8_t* in) { out[0] = in[0]; });
        else
            PlaceRowsWith(load, first, count, [](uint8_t* out, const uint8_t* in) { std::memcpy(out, in, 3); });
        break;
    }
}

// The rows into the DIB: straight into their DIB rows when they need
// neither turning nor converting, else through the strip. Stops at a fatal
// error, the user's request, or, in a sequential file, where the file ended;
// what was written stays.
void JpegReadRows(JpegLoadRecord* load) {
    if (setjmp(load->jump)) return;
    j_decompress_ptr cinfo = &load->cinfo;
    if (!jpeg_start_decompress(cinfo)) return;
    if (cinfo->output_width != load->width || cinfo->output_height != load->height ||
        cinfo->output_components != load->inputBytes)
        return;
    while (cinfo->output_scanline < cinfo->output_height) {
        // Beyond the end of its data a sequential file would give libjpeg's
        // grey fill: those rows stay black.
        if (load->sourceDry && !load->multiScan) return;
        const JDIMENSION y = cinfo->output_scanline;
        if (!load->strip) {
            JSAMPROW row = load->bits + load->origin + static_cast<ptrdiff_t>(y) * load->yStep;
            if (jpeg_read_scanlines(cinfo, &row, 1) == 0) return;
            load->rowsRead = true;
            continue;
        }
        JSAMPROW rows[JPEG_STRIP_ROWS];
        const size_t stripRowBytes = static_cast<size_t>(load->inputBytes) * load->width;
        const JDIMENSION wanted = std::min(cinfo->output_height - y, load->stripRows);
        for (JDIMENSION i = 0; i < wanted; ++i) rows[i] = load->strip + stripRowBytes * i;
        JDIMENSION got = 0;
        while (got < wanted) {
            const JDIMENSION n = jpeg_read_scanlines(cinfo, rows + got, wanted - got);
            if (n == 0) break;
            got += n;
        }
        PlaceJpegRows(load, y, got);
        load->rowsRead = load->rowsRead || got > 0;
        if (got < wanted) return;
    }
}

// Everything the load holds, given back; the packed DIB stays with the
// load's picture.
void EndJpegLoad(JpegLoadRecord* load) {
    if (load->created) jpeg_destroy_decompress(&load->cinfo);
    load->created = false;
    if (load->stripBlock) {
        GlobalUnlock(load->stripBlock);
        GlobalFree(load->stripBlock);
    }
    load->stripBlock = 0;
    load->strip = nullptr;
    CloseFileReader(&load->reader);
}

bool TakeJpegStrip(JpegLoadRecord* load) {
    load->stripRows = std::min(JPEG_STRIP_ROWS, load->height);
    const uint64_t bytes = uint64_t{load->stripRows} * static_cast<uint64_t>(load->inputBytes) * load->width;
    load->stripBlock = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes));
    load->strip = load->stripBlock ? static_cast<uint8_t*>(GlobalLock(load->stripBlock)) : nullptr;
    if (!load->strip) NoteLoadFailure(*load->context, LoadFailure::OutOfMemory);
    return load->strip != nullptr;
}

}  // namespace

LoadResult LoadJpeg(LoadContext& context) {
    ReleaseCurrentImage(*context.image);
    JpegLoadRecord load;
    load.context = &context;
    // Zeroed, so that a libjpeg that fails inside jpeg_create_decompress
    // leaves a structure jpeg_destroy_decompress takes for empty.
    std::memset(&load.cinfo, 0, sizeof load.cinfo);
    load.cinfo.err = jpeg_std_error(&load.errors);
    load.errors.error_exit = JpegFail;
    load.errors.output_message = JpegQuiet;
    load.cinfo.client_data = &load;
    if (!OpenFileReader(context, &load.reader)) return LoadResult::NoPicture;

    bool built = false;  // the packed DIB was made
    if (JpegReadHeader(&load)) {
        const bool turned = load.orientation >= JPEG_ORIENT_TRANSPOSE;
        const JDIMENSION dibWidth = turned ? load.height : load.width;
        const JDIMENSION dibHeight = turned ? load.width : load.height;
        const WORD bitCount = static_cast<WORD>(8 * load.pixelBytes);
        const uint16_t colorCount = load.pixelBytes == 1 ? GREY_TABLE_ENTRIES : 0;
        if (colorCount) FillGreyTable(load.colors);
        BITMAPINFOHEADER header;
        uint32_t rowBytes = 0;
        const bool fits = PlanPackedDib(context, dibWidth, dibHeight, bitCount, colorCount, load.workBytes, &header, &rowBytes);
        SetJpegPlacement(&load, rowBytes);
        const bool direct = load.pixels == JpegPixels::Copy && load.xStep == load.pixelBytes;
        if (fits && (direct || TakeJpegStrip(&load)) &&
            StartPackedDib(context, header, load.colors, colorCount, true, &load.bits) == DibStart::Ready) {
            JpegReadRows(&load);
            built = true;
        }
    }
    EndJpegLoad(&load);
    return EndRowLoad(context, built, load.rowsRead || load.stopped);
}
