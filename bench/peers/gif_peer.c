/* SPDX-License-Identifier: MIT */
/* peer-giflib FILE: decodes the first image of FILE with giflib into one
 * byte a pixel, as one whole process. A yardstick for the benchmarks only;
 * the viewer never links this library. */
#include <gif_lib.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: peer-giflib FILE\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif) {
        printf("failed: %s\n", GifErrorString(error));
        return 1;
    }
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) break;
            while (ext && DGifGetExtensionNext(gif, &ext) == GIF_OK && ext) {
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) break;
            int w = gif->Image.Width, h = gif->Image.Height;
            GifPixelType* pixels = malloc((size_t)w * h);
            if (!pixels) return 1;
            /* Row by row in file order; an interlaced file's rows stay in the
             * order they come, as the viewer stores them. */
            for (int y = 0; y < h; ++y)
                if (DGifGetLine(gif, pixels + (size_t)y * w, w) == GIF_ERROR) {
                    printf("failed: %s\n", GifErrorString(gif->Error));
                    return 1;
                }
            printf("width=%d height=%d\n", w, h);
            fflush(stdout);
            _Exit(0);
        }
    } while (type != TERMINATE_RECORD_TYPE);
    printf("failed: no image\n");
    return 1;
}
