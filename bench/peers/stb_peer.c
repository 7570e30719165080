/* SPDX-License-Identifier: MIT */
/* peer-stb FILE: decodes FILE with stb_image into its own layout (as many
 * bytes a pixel as the file has channels), as one whole process. A yardstick
 * for the benchmarks only; the viewer never links this library. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: peer-stb FILE\n");
        return 2;
    }
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(argv[1], &w, &h, &n, 0);
    if (!pixels) {
        printf("failed: %s\n", stbi_failure_reason());
        return 1;
    }
    printf("width=%d height=%d channels=%d\n", w, h, n);
    fflush(stdout);
    /* Like the others, the picture is released with the process. */
    _Exit(0);
}
