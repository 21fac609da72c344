/* The colour benchmark's LittleCMS anchor (graphics/colour/bench/run_bench.sh): the picture of
   colourbench (blue, green, red rows of 4000 x 4000 pixels, benchpicture.h's formula) turned
   into CMYK rows, one row a call as colourbench does, best of three. Without a colour set-up
   our rows take the plain formula (c = 255 - red ..., k the least, k taken off the three);
   LittleCMS gets the same conversion as an RGB to CMYK device link whose table is sampled
   from that formula, and runs its 8-bit RGB to CMYK transform over it. The formula is
   linear inside every tetrahedron the interpolation cuts a cell into, so both sides write
   the same bytes but for rounding; the program counts the bytes that differ by more than
   one and prints the largest difference. The calls are declared here: only the i386 library
   is installed, without its development files. */
#include "scripts/anchors/anchor.h"
#include <stdint.h>
#include <stdio.h>

typedef void *cmsHPROFILE, *cmsHTRANSFORM, *cmsContext;
typedef struct _cmsPipeline_struct cmsPipeline;
typedef struct _cmsStage_struct cmsStage;
typedef int (*cmsSAMPLER16)(const uint16_t In[], uint16_t Out[], void *Cargo);
cmsPipeline *cmsPipelineAlloc(cmsContext ContextID, uint32_t InputChannels, uint32_t OutputChannels);
cmsStage *cmsStageAllocCLut16bit(cmsContext ContextID, uint32_t nGridPoints, uint32_t inputChan, uint32_t outputChan,
                                 const uint16_t *Table);
int cmsStageSampleCLut16bit(cmsStage *mpe, cmsSAMPLER16 Sampler, void *Cargo, uint32_t dwFlags);
int cmsPipelineInsertStage(cmsPipeline *lut, int loc, cmsStage *mpe);
void cmsPipelineFree(cmsPipeline *lut);
cmsHPROFILE cmsCreateProfilePlaceholder(cmsContext ContextID);
void cmsSetProfileVersion(cmsHPROFILE hProfile, double Version);
void cmsSetDeviceClass(cmsHPROFILE hProfile, uint32_t sig);
void cmsSetColorSpace(cmsHPROFILE hProfile, uint32_t sig);
void cmsSetPCS(cmsHPROFILE hProfile, uint32_t pcs);
int cmsWriteTag(cmsHPROFILE hProfile, uint32_t sig, const void *data);
cmsHTRANSFORM cmsCreateTransform(cmsHPROFILE Input, uint32_t InputFormat, cmsHPROFILE Output, uint32_t OutputFormat,
                                 uint32_t Intent, uint32_t dwFlags);
void cmsDoTransform(cmsHTRANSFORM Transform, const void *InputBuffer, void *OutputBuffer, uint32_t Size);
void cmsDeleteTransform(cmsHTRANSFORM hTransform);
int cmsCloseProfile(cmsHPROFILE hProfile);

enum { N = 4000, STRIDE = (3 * N + 3) & ~3, GRID = 17 };
/* lcms2.h's format words and signatures. */
#define TYPE_BGR_8 ((4u << 16) | (3u << 3) | 1u | (1u << 10))
#define TYPE_CMYK_8 ((6u << 16) | (4u << 3) | 1u)
#define SIG_LINK 0x6C696E6Bu
#define SIG_RGB 0x52474220u
#define SIG_CMYK 0x434D594Bu
#define SIG_A2B0 0x41324230u

/* The plain formula on 16-bit values; In is red, green, blue. */
static int Plain(const uint16_t In[], uint16_t Out[], void *Cargo) {
    (void)Cargo;
    const int c = 65535 - In[0], m = 65535 - In[1], y = 65535 - In[2];
    int k = c < m ? c : m;
    if (y < k) k = y;
    Out[0] = (uint16_t)(c - k), Out[1] = (uint16_t)(m - k), Out[2] = (uint16_t)(y - k), Out[3] = (uint16_t)k;
    return 1;
}

int main(void) {
    uint8_t *rgb = malloc((size_t)STRIDE * N), *cmyk = malloc((size_t)4 * N * N);
    for (int y = 0; y < N; ++y) {
        uint8_t *row = rgb + (size_t)STRIDE * y;
        for (int x = 0; x < N; ++x) {
            row[3 * x + 2] = (uint8_t)(x * 7 + y);
            row[3 * x + 1] = (uint8_t)(x + y * 5);
            row[3 * x] = (uint8_t)(x * y);
        }
    }
    cmsPipeline *pipeline = cmsPipelineAlloc(NULL, 3, 4);
    cmsStage *table = cmsStageAllocCLut16bit(NULL, GRID, 3, 4, NULL);
    if (!pipeline || !table || !cmsStageSampleCLut16bit(table, Plain, NULL, 0) ||
        !cmsPipelineInsertStage(pipeline, 1, table)) {
        fprintf(stderr, "lcms_rows: no device link\n");
        return 1;
    }
    cmsHPROFILE link = cmsCreateProfilePlaceholder(NULL);
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, SIG_LINK);
    cmsSetColorSpace(link, SIG_RGB);
    cmsSetPCS(link, SIG_CMYK);
    cmsWriteTag(link, SIG_A2B0, pipeline);
    cmsHTRANSFORM transform = cmsCreateTransform(link, TYPE_BGR_8, NULL, TYPE_CMYK_8, 0, 0);
    if (!transform) {
        fprintf(stderr, "lcms_rows: no transform\n");
        return 1;
    }
    double times[3];
    for (int round = 0; round < 3; ++round) {
        double t0 = anchor_ms();
        for (int y = 0; y < N; ++y)
            cmsDoTransform(transform, rgb + (size_t)STRIDE * y, cmyk + (size_t)4 * N * y, N);
        times[round] = anchor_ms() - t0;
    }
    double fastest = times[0];
    for (int i = 1; i < 3; ++i)
        if (times[i] < fastest) fastest = times[i];
    long off = 0;
    int largest = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const uint8_t *s = rgb + (size_t)STRIDE * y + 3 * x, *d = cmyk + (size_t)4 * N * y + 4 * x;
            const int c = 255 - s[2], m = 255 - s[1], ye = 255 - s[0];
            int k = c < m ? c : m;
            if (ye < k) k = ye;
            const int want[4] = {c - k, m - k, ye - k, k};
            for (int i = 0; i < 4; ++i) {
                const int diff = abs(d[i] - want[i]);
                if (diff > largest) largest = diff;
                if (diff > 1) ++off;
            }
        }
    printf("lcms_rgb_to_cmyk_ms=%.1f lcms_bytes_off_by_more_than_one=%ld lcms_largest_difference=%d\n", fastest, off,
           largest);
    cmsDeleteTransform(transform);
    cmsCloseProfile(link);
    cmsPipelineFree(pipeline);
    return 0;
}
