/* The bitmap benchmark's pixman anchor (graphics/bitmap/bench/run_bench.sh): the same
   composites on the same sizes as that script describes, each the best of three, printed as
   one line of name_ms=value pairs. The hue merge takes minutes emulated: timed once, and only
   when asked (pixman_bench hue); `pixman_bench transfers` times the transfers alone. Pictures
   are noise of the same kind as bitmapbench's. */
#include "scripts/anchors/anchor.h"
#include <pixman.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <math.h>

enum { N = 4000, H = N / 2 };
static uint32_t state = 7;

static uint32_t next(void) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

typedef struct {
    pixman_op_t op;
    pixman_image_t *src, *mask, *dst;
    int sx, dx, w, h;
    const void *refill; /* copied over the target before each composite, when set */
    void *target;
    size_t bytes;
} Job;

static void run(const Job *j) {
    if (j->refill) memcpy(j->target, j->refill, j->bytes);
    pixman_image_composite32(j->op, j->src, j->mask, j->dst, j->sx, 0, 0, 0, j->dx, 0, j->w, j->h);
}

static double best_of(const Job *j, int tries) {
    double fastest = 1e30;
    for (int k = 0; k < tries; ++k) {
        double t0 = anchor_ms();
        run(j);
        double t = anchor_ms() - t0;
        if (t < fastest) fastest = t;
    }
    return fastest;
}

static double best(const Job *j) { return best_of(j, 3); }

static void *noise32(uint32_t mult, int shift, int count) {
    uint32_t *p = malloc((size_t)count * 4);
    for (uint32_t i = 0; i < (uint32_t)count; ++i) {
        uint32_t h = i * mult;
        p[i] = ((h >> shift) & 255) | ((h >> (8 + shift)) & 255) << 8 | ((h >> (16 + shift)) & 255) << 16;
    }
    return p;
}

static void *random_bytes(size_t count) {
    uint8_t *p = malloc(count);
    for (size_t i = 0; i < count; ++i) p[i] = (uint8_t)next();
    return p;
}

static void scaled(pixman_image_t *image, double factor) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(factor), pixman_double_to_fixed(factor));
    pixman_image_set_transform(image, &t);
}

/* brushbench's turn (graphics/bitmap/bench/run_brushbench.sh): a 4000 x 4000 picture (blue x,
   green y, red (x + y) / 2, all mod 256) turned by 30 degrees about its centre into the turned
   box, with the matrix the engine builds; pixman maps destination pixels back, so it gets the
   inverse. SRC of x8r8g8b8 (ours is 24-bit), NEAREST and BILINEAR, best of three each;
   `pixman_bench turn <degrees>` turns by another angle. */
static int turn(int degrees) {
    enum { S = 4000 };
    uint32_t *pic = malloc((size_t)S * S * 4);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            pic[(size_t)y * S + x] = (uint32_t)(x & 255) | (uint32_t)(y & 255) << 8 | (uint32_t)(((x + y) / 2) & 255) << 16;
    const double angle = degrees * 3.14159265 * 0.005555555555555556;
    const double a = cos(angle), b = -sin(angle), c = sin(angle), d = cos(angle);
    double tx = -(a * 2000 + b * 2000), ty = -(c * 2000 + d * 2000);
    const double cx[4] = {0, 0, S - 1, S - 1}, cy[4] = {0, S - 1, S - 1, 0};
    int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
    for (int i = 0; i < 4; ++i) {
        const int x = (int)(a * cx[i] + b * cy[i] + tx), y = (int)(c * cx[i] + d * cy[i] + ty);
        minX = x < minX ? x : minX, maxX = x > maxX ? x : maxX, minY = y < minY ? y : minY, maxY = y > maxY ? y : maxY;
    }
    tx -= minX, ty -= minY;
    const int dw = maxX - minX + 1, dh = maxY - minY + 1;
    const double det = a * d - b * c;
    const double inv[2][3] = {{d / det, -b / det, (b * ty - d * tx) / det}, {-c / det, a / det, (c * tx - a * ty) / det}};
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) t.matrix[i][j] = (pixman_fixed_t)lround(inv[i][j] * 65536);
    uint32_t *out = calloc((size_t)dw * dh, 4);
    pixman_image_t *src = pixman_image_create_bits(PIXMAN_x8r8g8b8, S, S, pic, S * 4);
    pixman_image_t *dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, dw, dh, out, dw * 4);
    pixman_image_set_transform(src, &t);
    Job job = {PIXMAN_OP_SRC, src, NULL, dst, 0, 0, dw, dh, NULL, NULL, 0};
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, NULL, 0);
    printf("pixman_turn_nearest_ms=%.2f", best(&job));
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, NULL, 0);
    printf(" pixman_turn_bilinear_ms=%.2f pixman_turn_size=%dx%d\n", best(&job), dw, dh);
    return 0;
}

int main(int argc, char **argv) {
    if (argc > 1 && strcmp(argv[1], "turn") == 0) return turn(argc > 2 ? atoi(argv[2]) : 30);
    const int hue = argc > 1 && strcmp(argv[1], "hue") == 0;
    const int transfersOnly = argc > 1 && strcmp(argv[1], "transfers") == 0;
    const int stride1 = (N + 31) / 32 * 4;
    /* One-bit picture: runs of random length, like bitmapbench's. */
    uint8_t *runs = calloc((size_t)N * stride1, 1), *runTarget = calloc((size_t)N * stride1, 1);
    for (long at = 0, bit = 0; at < (long)N * N; bit ^= 1) {
        long length = 1 + next() % 40;
        for (long k = 0; k < length && at < (long)N * N; ++k, ++at)
            if (bit) runs[(at / N) * stride1 + (at % N) / 8] |= (uint8_t)(1 << (at % 8));
    }
    pixman_image_t *src = pixman_image_create_bits(PIXMAN_a1, N, N, (uint32_t *)runs, stride1);
    pixman_image_t *dst = pixman_image_create_bits(PIXMAN_a1, N, N, (uint32_t *)runTarget, stride1);
    Job copy1 = {PIXMAN_OP_SRC, src, NULL, dst, 3, 5, N - 8, N, NULL, NULL, 0};
    if (!transfersOnly) printf("pixman_copybits_ms=%.2f", best(&copy1));
    double fastest = 1e30;
    for (int k = 0; k < 3 && !transfersOnly; ++k) {
        pixman_region32_t region;
        double t0 = anchor_ms();
        pixman_region32_init_from_image(&region, src);
        pixman_region32_fini(&region);
        double t = anchor_ms() - t0;
        if (t < fastest) fastest = t;
    }
    if (!transfersOnly) printf(" pixman_region_from_mono_ms=%.2f", fastest);
    pixman_image_unref(dst);

    size_t bytes = (size_t)N * N * 4;
    uint32_t *picA = noise32(2654435761u, 5, N * N), *picB = noise32(2246822519u, 3, N * N), *work = malloc(bytes);
    uint8_t *maskRows = malloc((size_t)N * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) maskRows[(size_t)y * N + x] = (uint8_t)(x * 7 & 255);
    pixman_image_t *imgA = pixman_image_create_bits(PIXMAN_x8r8g8b8, N, N, picA, N * 4);
    pixman_image_t *imgW = pixman_image_create_bits(PIXMAN_x8r8g8b8, N, N, work, N * 4);
    pixman_image_t *imgM = pixman_image_create_bits(PIXMAN_a8, N, N, (uint32_t *)maskRows, N);
    struct { const char *name; pixman_op_t op; pixman_image_t *mask; } ops[] = {
        {"src", PIXMAN_OP_SRC, NULL}, {"over_a8", PIXMAN_OP_OVER, imgM}, {"add", PIXMAN_OP_ADD, NULL},
        {"multiply", PIXMAN_OP_MULTIPLY, NULL}, {"difference", PIXMAN_OP_DIFFERENCE, NULL},
        {"lighten", PIXMAN_OP_LIGHTEN, NULL}, {"darken", PIXMAN_OP_DARKEN, NULL}, {"hue", PIXMAN_OP_HSL_HUE, NULL}};
    for (size_t i = 0; i < sizeof ops / sizeof ops[0]; ++i) {
        if ((ops[i].op == PIXMAN_OP_HSL_HUE && !hue) || transfersOnly) continue;
        Job j = {ops[i].op, imgA, ops[i].mask, imgW, 0, 0, N, N, picB, work, bytes};
        printf(" pixman_merge_%s_ms=%.2f", ops[i].name, best_of(&j, ops[i].op == PIXMAN_OP_HSL_HUE ? 1 : 3));
    }
    pixman_color_t colour = {200 * 257, 120 * 257, 40 * 257, 65535};
    pixman_image_t *solid = pixman_image_create_solid_fill(&colour);
    Job spans = {PIXMAN_OP_OVER, solid, src, imgW, 0, 0, N, N, NULL, NULL, 0};
    if (!transfersOnly) printf(" pixman_paintspans_ms=%.2f", best(&spans));

    /* Transfers: the 4000 x 4000 noise and a 2000 x 2000 one. */
    uint32_t *picH = noise32(2654435761u, 5, H * H), *outH = malloc((size_t)H * H * 4);
    pixman_image_t *imgH = pixman_image_create_bits(PIXMAN_x8r8g8b8, H, H, picH, H * 4);
    pixman_image_t *imgOH = pixman_image_create_bits(PIXMAN_x8r8g8b8, H, H, outH, H * 4);
    Job copy = {PIXMAN_OP_SRC, imgA, NULL, imgW, 0, 0, N, N, NULL, NULL, 0};
    printf(" pixman_blit_copy_ms=%.2f", best(&copy));
    scaled(imgH, 0.5);
    pixman_image_set_filter(imgH, PIXMAN_FILTER_NEAREST, NULL, 0);
    Job up = {PIXMAN_OP_SRC, imgH, NULL, imgW, 0, 0, N, N, NULL, NULL, 0};
    printf(" pixman_blit_nearest2x_ms=%.2f", best(&up));
    pixman_image_set_filter(imgH, PIXMAN_FILTER_BILINEAR, NULL, 0);
    printf(" pixman_blit_linear2x_ms=%.2f", best(&up));
    scaled(imgA, 2.0);
    /* A 2 x 2 average, as ours: point reconstruction and a box two pixels wide give two taps
       of 1/2 each way; with one phase every destination pixel takes source pixels 2x and
       2x + 1. (A box reconstruction would widen the kernel to three taps.) */
    int count = 0;
    pixman_fixed_t *params = pixman_filter_create_separable_convolution(
        &count, pixman_int_to_fixed(2), pixman_int_to_fixed(2), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 0, 0);
    pixman_image_set_filter(imgA, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    Job down = {PIXMAN_OP_SRC, imgA, NULL, imgOH, 0, 0, H, H, NULL, NULL, 0};
    printf(" pixman_blit_shrink_half_ms=%.2f", best(&down));
    /* The shrunk pixels' blue, green and red bytes, which the script compares with ours. */
    FILE *shrunk = fopen("pixman_shrink_half.bgr", "wb");
    for (size_t i = 0; shrunk && i < (size_t)H * H; ++i)
        for (int c = 0; c < 3; ++c) fputc((int)(outH[i] >> (8 * c)) & 255, shrunk);
    if (shrunk) fclose(shrunk);
    if (transfersOnly) {
        printf("\n");
        return 0;
    }

    /* Logical transfers between one-bit pictures, and OVER through an a8 mask. */
    pixman_image_t *bitsA = pixman_image_create_bits(PIXMAN_a1, N, N, random_bytes((size_t)N * stride1), stride1);
    pixman_image_t *bitsB = pixman_image_create_bits(PIXMAN_a1, N, N, random_bytes((size_t)N * stride1), stride1);
    struct { const char *name; pixman_op_t op; } logic[] = {
        {"and", PIXMAN_OP_IN}, {"or", PIXMAN_OP_ADD}, {"xor", PIXMAN_OP_XOR}, {"andnot", PIXMAN_OP_OUT_REVERSE}};
    for (int i = 0; i < 4; ++i) {
        Job j = {logic[i].op, bitsA, NULL, bitsB, 5, 3, N - 8, N, NULL, NULL, 0};
        printf(" pixman_logic_%s_ms=%.2f", logic[i].name, best(&j));
    }
    pixman_image_t *argbS = pixman_image_create_bits(PIXMAN_a8r8g8b8, N, N, random_bytes(bytes), N * 4);
    pixman_image_t *argbD = pixman_image_create_bits(PIXMAN_a8r8g8b8, N, N, random_bytes(bytes), N * 4);
    pixman_image_t *maskR = pixman_image_create_bits(PIXMAN_a8, N, N, random_bytes((size_t)N * N), N);
    Job over = {PIXMAN_OP_OVER, argbS, maskR, argbD, 0, 0, N, N, NULL, NULL, 0};
    printf(" pixman_srcmask_rgb_ms=%.2f\n", best(&over));
    return 0;
}
