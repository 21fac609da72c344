// What the catalogue and selection tests share beyond apptestenv.h: the catalogue in
// the test's own configuration folder, copies of the shipped world overlay under
// names of their own (with class files written by the tests), a map over a memory
// surface, a rendition adapter that records what it is asked, and a look into an
// overlay's colour table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/apptestenv.h"
#include "app/catalog.h"
#include "app/rendition.h"
#include "app/seldomains.h"
#include "engine/engine.h"
#include "app/zrmapwrap.h"

namespace cattest {

using apptest::DataFile;
using apptest::SurfaceDC;
using apptest::WorkDir;
using apptest::WriteText;

// Paris, inside France (the world overlay's feature 250).
const double kParisLat = 48.85, kParisLon = 2.35;

// A map over a memory surface, with the view point of a geographic position.
class MapOnSurface {
public:
    MapOnSurface(int width, int height) : surface_(width, height) {
        map_.m_pDC = surface_.dc();
        map_.m_areaRect = RECT{0, 0, width, height};
    }
    CZrMap &map() { return map_; }
    testsupport::DibSurface &pixels() { return surface_.surface(); }
    POINT At(double lat, double lon) {
        POINT p = {0, 0};
        int x = 0, y = 0;
        EXPECT_EQ(map_.MapToView(lat, lon, &x, &y), 1);
        p.x = x;
        p.y = y;
        return p;
    }

private:
    SurfaceDC surface_;
    CZrMap map_;
};

// Answers like the standard adapter and records every question.
class ProbeAdapter : public CRenditionAdapter {
public:
    struct Call {
        RenditionBase *source;
        int a, b;
    };
    ProbeAdapter() : CRenditionAdapter('P') {}
    int GetSourceList() override { return -1; }
    RenditionDesc *GetRendition(RenditionBase *source, int a, int b) override {
        calls.push_back({source, a, b});
        return source != nullptr ? source->GetRendition(nullptr, a, b, -1) : nullptr;
    }
    int SetRendition(RenditionBase *, int, int) override { return 0; }
    std::vector<Call> calls;
};

// A leaf holding a solid fill of one colour.
inline LeafRendition *SolidFill(uint8_t r, uint8_t g, uint8_t b) {
    RendColor c = RendColorSet(r, g, b);
    return new LeafRendition(new AreaRend(c, c, REND_STYLE_SOLID));
}

// The overlay's colour-table entry for the area features of a region class, or null.
inline uint32_t *AreaEntry(ZrOverlayRecord *overlay, int32_t classNumber) {
    if (overlay == nullptr || overlay->ctables[1] == nullptr) return nullptr;
    const uint32_t code = static_cast<uint32_t>(classNumber | CATALOG_CLASS_CODE);
    const uint32_t key = (static_cast<uint32_t>(ZR_FEATURE_AREA) << 28) | (code & 0x0FFFFFFFu);
    return _ZrCTableFind(overlay->ctables[1], static_cast<int32_t>(key));
}

// The engine's own pick at a geographic point: name and key of the first feature.
inline bool EnginePick(CZrMap &map, double lat, double lon, std::string *name, std::string *key) {
    map.AttachDevice();
    ZrSetPickTolerance(map.m_map, CATALOG_PICK_TOLERANCE);
    bool found = false;
    if (ZrPickStart(map.m_map, ZR_SYS_GEO, lat, lon)) {
        while (!found && ZrPickNext(map.m_map)) {
            char n[128] = "", k[64] = "";
            ZrPickName(map.m_map, 0, n, sizeof n, k, sizeof k);
            if (k[0] == '\0') continue;
            *name = n;
            *key = k;
            found = true;
        }
    }
    map.DetachDevice();
    return found;
}

// The test's own configuration folder, whose settings file is the catalogue;
// overlays are copies of the world overlay in the working folder.
class CatalogueFolder : public apptest::ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(ZrEngineUseCount(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(ZrEngineUseCount(), 0) << "an overlay or map was left alive";
        ConfigFolderTest::TearDown();
    }
    // A copy of a shipped overlay named `as` in the working folder, without a class file.
    std::string Copy(const char *file, const char *as) {
        std::string path = work_ + "\\" + as;
        EXPECT_TRUE(CopyFileA(DataFile(file).c_str(), path.c_str(), FALSE)) << path;
        DeleteFileA((path + "C").c_str());
        return path;
    }
    std::string World(const char *as) { return Copy("World.zr", as); }
};

}  // namespace cattest
