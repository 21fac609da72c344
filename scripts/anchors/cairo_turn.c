/* placebench's anchor for the turned placement: a 4000 x 4000 RGB24 image painted onto a
   4000 x 4000 RGB24 image surface turned by 30 degrees about its lower-left corner and moved
   1000 right and 1000 down, as placebench places it (world y upward, one unit a pixel, the
   device's y downward), nearest-neighbour as our placement samples; the source pixels are
   noise. Prints cairo_turn_ms (best of the rounds) and how many device pixels it drew.

       cairo_turn <rounds> */
#define ANCHOR_CAIRO
#include "scripts/anchors/anchor.h"
#include <math.h>
#include <stdint.h>
#include <stdio.h>

enum { SIDE = 4000 };

int main(int argc, char **argv) {
    const int rounds = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 3;
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, SIDE, SIDE);
    cairo_surface_t *target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, SIDE, SIDE);
    uint8_t *pixels = cairo_image_surface_get_data(image);
    const long bytes = (long)cairo_image_surface_get_stride(image) * SIDE;
    for (uint32_t i = 0; i < (uint32_t)bytes; ++i) pixels[i] = (uint8_t)(i * 2654435761u >> 24);
    cairo_surface_mark_dirty(image);
    const double angle = 30 * M_PI / 180, c = cos(angle), s = sin(angle);
    /* Source (x, y counted downward) is world (x, SIDE - y); the world turns about the origin,
       moves by (1000, -1000), and device y is SIDE - world y. */
    const cairo_matrix_t placement = {c, -s, s, c, 1000 - SIDE * s, SIDE + 1000 - SIDE * c};
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        uint8_t *clear = cairo_image_surface_get_data(target);
        for (long i = 0; i < bytes; ++i) clear[i] = 0;
        cairo_surface_mark_dirty(target);
        const double t0 = anchor_ms();
        cairo_t *cr = cairo_create(target);
        cairo_transform(cr, &placement);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
        const double t = anchor_ms() - t0;
        if (t < best) best = t;
    }
    const uint32_t *out = (const uint32_t *)cairo_image_surface_get_data(target);
    long drawn = 0;
    for (long i = 0; i < (long)SIDE * SIDE; ++i) drawn += (out[i] & 0xFFFFFF) != 0;
    printf("cairo_turn_ms=%.2f cairo_turn_pixels=%ld\n", best, drawn);
    cairo_surface_destroy(target);
    cairo_surface_destroy(image);
    return 0;
}
