// The test-only filter libraries through the manager: entry 7 of a library listed
// with entry number 7 answers instead of the bare entry, a fault inside code 1 becomes
// error 24866 and every later call still works, and a paged file reports its pages and
// delivers the page asked for.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "testsupport/emulation.h"
#include "filters/fltimage.h"
#include "testsupport/fltlibs_support.h"

namespace {

// Runs small filter libraries through an initialised manager and judges them by the first pixel
// they deliver. ProbeFilters installs the listings and starts a raster session before each test. A
// Probe then holds one request with the memory it points to: Open, then Import, then the close
// sent by its destructor. Import sizes its buffer from the same request, so the tests open first.
// The pixel differs by entry and by page, which tells which code answered.
constexpr uint32_t kEntry0 = 0x3E0, kEntry7 = 0x3E7, kFault = 0x3EF, kPages = 0x3F0;

std::vector<fltlibs::Listing> ProbeListings() {
    const uint32_t raster = FLT_CAT_IMPORT | FLT_CAT_RASTER;
    return {
        {"Two0", "flttwoentry.dll", 0, kEntry0, "Probe entry 0", "*.PR0", raster},
        {"Two7", "flttwoentry.dll", 7, kEntry7, "Probe entry 7", "*.PR7", raster},
        {"Fault", "fltfault.dll", 0, kFault, "Probe fault", "*.PRF", raster},
        {"Pages", "fltpages.dll", 0, kPages, "Probe pages", "*.PRP", raster},
    };
}

// Opens and imports into memory output; the picture's first pixel, or -1.
struct Probe {
    FilterRequest request = {};
    FilterImportInfo *info = static_cast<FilterImportInfo *>(GlobalAlloc(GPTR, sizeof(FilterImportInfo)));
    HGLOBAL block = nullptr;
    uint32_t error = 0;
    uint8_t input[16] = {};

    // The request keeps the addresses of input and info as 32-bit numbers. Since input is part of
    // this object, a Probe has to stay where it was constructed.
    explicit Probe(uint32_t id, uint32_t page = 1) {
        request.size = sizeof request;
        request.formatId = id;
        request.page = page;
        request.inputData = reinterpret_cast<uint32_t>(input);
        request.inputSize = sizeof input;
        request.importInfo = reinterpret_cast<uint32_t>(info);
    }
    // The close goes out first, while the buffers named in the request still exist. It is sent
    // after a failed import too, so the faulting library also receives one.
    ~Probe() {
        fltlibs::Send(request.formatId, FLT_CODE_CLOSE, &request);
        if (block) GlobalFree(block);
        GlobalFree(info);
    }
    uint32_t Open() { return fltlibs::Send(request.formatId, FLT_CODE_OPEN, &request, &error); }
    int Import() {
        if (!block) block = GlobalAlloc(GPTR, FilterOutputSize(&request));
        request.outputData = reinterpret_cast<uint32_t>(block);
        request.outputCallback = reinterpret_cast<uint32_t>(&FilterMemoryRowCallback);
        info->starting = 1;
        // A pixel is a byte, 0 to 255, so -1 cannot be mistaken for one; the reason for the
        // failure is then in error.
        if (!fltlibs::Send(request.formatId, FLT_CODE_IMPORT, &request, &error)) return -1;
        return static_cast<const uint8_t *>(block)[68];
    }
};

class ProbeFilters : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resources_.loaded());
        setup_ = std::make_unique<fltlibs::Installation>("fltlibs_probe", ProbeListings());
        ASSERT_TRUE(setup_->ok());
        FilterInitRecord init = setup_->InitRecord(FLT_INIT_RASTER);
        ASSERT_EQ(FltInitialize(&init), 1);
    }
    // Runs even when SetUp stopped at a failed assertion; setup_ may then still be empty, and
    // resetting it does nothing.
    void TearDown() override { setup_.reset(); }

    testfiles::ResourceLibrary resources_;
    std::unique_ptr<fltlibs::Installation> setup_;
};

TEST_F(ProbeFilters, TheListedEntryNumberChoosesTheEntry) {
    const struct {
        uint32_t id;
        const char *detail;
        int pixel;
    } kCases[] = {{kEntry0, "entry 0", 0x10}, {kEntry7, "entry 7", 0x80}};
    // The Probe ends with each turn, so entry 0 has been closed before entry 7 is opened.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.detail);
        Probe p(c.id);
        ASSERT_EQ(p.Open(), 1u) << p.error;
        EXPECT_STREQ(reinterpret_cast<const char *>(p.request.formatDetailText), c.detail);
        EXPECT_EQ(p.Import(), c.pixel);
        EXPECT_EQ(static_cast<const BmpImage *>(p.block)->type, BMP_GREY) << "a grey-ramp palette";
    }
    // One library serves both formats.
    EXPECT_EQ(FilterManager::Instance().slot(0)->library, FilterManager::Instance().slot(1)->library);
}

TEST_F(ProbeFilters, AFaultInsideTheImportIsCaughtAndLaterCallsWork) {
    if (testsupport::ProcessorIsEmulated())
        GTEST_SKIP() << "under emulation a processor fault reaches Wine without its trap number";
    Probe fault(kFault);
    ASSERT_EQ(fault.Open(), 1u);
    EXPECT_EQ(fault.Import(), -1);
    EXPECT_EQ(fault.error, static_cast<uint32_t>(FLT_ERR_ACCESS));
    // The same library again, and another one.
    Probe again(kFault);
    // The first Probe is still open here, so two requests for the faulting format exist side by
    // side.
    EXPECT_EQ(again.Open(), 1u) << again.error;
    EXPECT_EQ(fltlibs::Send(kFault, FLT_CODE_QUERY_PAGES, &again.request), 1u);
    Probe other(kEntry7);
    ASSERT_EQ(other.Open(), 1u);
    EXPECT_EQ(other.Import(), 0x80);
}

TEST_F(ProbeFilters, APagedFileReportsItsPagesAndDeliversThePageAsked) {
    for (uint32_t page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        Probe p(kPages, page);
        ASSERT_EQ(p.Open(), 1u);
        EXPECT_EQ(p.request.pageCount, 3u);
        EXPECT_TRUE(p.request.fileFlags & FLT_FILE_BROWSE_PAGES);
        EXPECT_EQ(fltlibs::Send(kPages, FLT_CODE_QUERY_PAGES, &p.request), 3u);
        // The expected grey follows the page number: page 2 must give 0x40, page 3 gives 0x60.
        EXPECT_EQ(p.Import(), static_cast<int>(0x20 * page));
    }
    // One past the three pages: opening still succeeds, and it is the import that refuses the page
    // number.
    Probe beyond(kPages, 4);
    ASSERT_EQ(beyond.Open(), 1u);
    EXPECT_EQ(beyond.Import(), -1);
    EXPECT_EQ(beyond.error, static_cast<uint32_t>(FLT_ERR_BAD_REQUEST));
}

}  // namespace
