/* The anchor of psimagebench: Cairo's PostScript surface (level 2, as ours) painting the
   picture of a binary PPM, which Cairo compresses before its base-85; and painting an image
   that carries a JPEG file as its source data, which Cairo writes as it is in base-85 (no
   compression on either side: the same bytes as ours encode). Prints the medians of the
   rounds and the documents' sizes.

       cairo_psimage <picture.ppm> <image.jpg> <rounds> */
#define ANCHOR_CAIRO
#include "scripts/anchors/anchor.h"
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static unsigned char *read_file(const char *path, long *size) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *bytes = malloc(*size > 0 ? *size : 1);
    if (bytes && fread(bytes, 1, *size, f) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    return bytes;
}

/* One page of the image painted at one pixel a point; the time in milliseconds. */
static double paint(cairo_surface_t *image, int w, int h, const char *out) {
    double t0 = anchor_ms();
    cairo_surface_t *surface = cairo_ps_surface_create(out, w, h);
    cairo_ps_surface_restrict_to_level(surface, CAIRO_PS_LEVEL_2);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return anchor_ms() - t0;
}

static long size_of(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? (long)st.st_size : -1;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: cairo_psimage <picture.ppm> <image.jpg> <rounds>\n");
        return 2;
    }
    long ppm_size = 0, jpeg_size = 0;
    unsigned char *ppm = read_file(argv[1], &ppm_size), *jpeg = read_file(argv[2], &jpeg_size);
    int w = 0, h = 0, most = 0, used = 0;
    if (!ppm || !jpeg || sscanf((const char *)ppm, "P6 %d %d %d%n", &w, &h, &most, &used) != 3 || most != 255 ||
        ppm_size < used + 1 + 3L * w * h) {
        fprintf(stderr, "cairo_psimage: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    int rounds = atoi(argv[3]);
    if (rounds < 1) rounds = 1;
    cairo_surface_t *picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char *data = cairo_image_surface_get_data(picture);
    int stride = cairo_image_surface_get_stride(picture);
    const unsigned char *from = ppm + used + 1;
    for (int y = 0; y < h; ++y) {
        unsigned int *row = (unsigned int *)(data + (long)y * stride);
        for (int x = 0; x < w; ++x, from += 3) row[x] = (unsigned)from[0] << 16 | (unsigned)from[1] << 8 | from[2];
    }
    cairo_surface_mark_dirty(picture);
    /* An image carrying the JPEG, which Cairo writes instead of its pixels. */
    cairo_surface_t *carrier = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    memcpy(cairo_image_surface_get_data(carrier), data, (size_t)stride * h);
    cairo_surface_mark_dirty(carrier);
    if (cairo_surface_set_mime_data(carrier, "image/jpeg", jpeg, (unsigned long)jpeg_size, free, jpeg) != 0) {
        fprintf(stderr, "cairo_psimage: the JPEG was not taken\n");
        return 1;
    }
    double *times = malloc(rounds * sizeof *times), *jpeg_times = malloc(rounds * sizeof *jpeg_times);
    for (int r = 0; r < rounds; ++r) {
        times[r] = paint(picture, w, h, "cairo_image.ps");
        jpeg_times[r] = paint(carrier, w, h, "cairo_jpeg.ps");
    }
    printf("cairo_ms=%.1f cairo_bytes=%ld cairo_jpeg_ms=%.1f cairo_jpeg_bytes=%ld\n", anchor_median(times, rounds),
           size_of("cairo_image.ps"), anchor_median(jpeg_times, rounds), size_of("cairo_jpeg.ps"));
    cairo_surface_destroy(carrier);
    cairo_surface_destroy(picture);
    free(ppm);
    return 0;
}
