// SPDX-License-Identifier: MIT
// crosscheck-stb FILE: stb_image's decode of FILE (the first frame of a GIF)
// as a binary PPM on standard output, alpha dropped; exit 1 when stb_image
// refuses the file. An independent decoder for tools/crosscheck/crosscheck.py
// only: the viewer never links this library.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: crosscheck-stb FILE\n");
        return 2;
    }
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(argv[1], &w, &h, &n, 3);
    if (!pixels) {
        fprintf(stderr, "crosscheck-stb: %s\n", stbi_failure_reason());
        return 1;
    }
    printf("P6\n%d %d\n255\n", w, h);
    fwrite(pixels, 3, static_cast<size_t>(w) * static_cast<size_t>(h), stdout);
    stbi_image_free(pixels);
    return fflush(stdout) == 0 ? 0 : 1;
}
