/* Times the first thematic colouring of the United States counties against one
 * refresh of their map, drawn into a 2000 x 1250 DIB section.
 *
 *   themebench [data folder] [rounds] [picture folder]
 *
 * A map document selects the counties domain (catalogue in a configuration folder of
 * its own, made in the temporary folder) and gets a data table of one row per county,
 * in shuffled order. Each round, on fresh documents, times the first range theme
 * followed by a drawing and the first map-object fill followed by a drawing, and one
 * refresh of the map (first under NORVA_BENCH_ANCHOR_FIRST=1); the medians of the
 * rounds are printed with the ratio of each colouring's own cost to one refresh. With a
 * picture folder, the last drawing of each colouring is saved there (theme.bmp,
 * fill.bmp) for before/after comparisons.
 *
 * The data folder holds USCounties.zr, its class and index files and the engine's
 * system overlays; it defaults to the source tree's data folder (NORVA_SOURCE_DIR) or
 * the current folder. The resource library is loaded from beside the program or from
 * NORVA_BINARY_DIR/bin. */
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "base/base.h"
#include "app/orsyleapp.h"
#include "app/orsyledoc.h"
#include "testsupport/benchorder.h"
#include "testsupport/privreg.h"
#include "app/registry.h"
#include "resources/resource.h"
#include "testsupport/surface.h"

namespace {

enum { kWidth = 2000, kHeight = 1250 };

const char kDomain[] = "US Counties";
const char kProductKey[] = "SOFTWARE\\Norva\\Tessivane\\6.0";
const char *const kEngineFiles[] = {"ZrFont", "ZrSymbols", "ZrFont2", "ZrButtons", "ZrComplex", "ZrStyleSheet"};

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The middle value (the upper of the two middle ones for an even count).
double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

bool FileExists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ProgramFolder() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : folder.substr(0, cut);
}

HMODULE LoadResourceLibrary() {
    std::vector<std::string> places = {ProgramFolder() + "\\davevev.dll"};
    if (const char *binary = std::getenv("NORVA_BINARY_DIR")) places.push_back(std::string(binary) + "/bin/davevev.dll");
    for (const std::string &p : places)
        if (HMODULE m = LoadLibraryA(p.c_str())) return m;
    return nullptr;
}

// A configuration folder holding the application settings file (which locates the
// configuration) and the catalogue with the counties domain, named in this process's
// own machine settings. The folder name must stay under 60 characters.
bool MakeConfiguration(const std::string &data, std::string *folder) {
    char temp[MAX_PATH] = "";
    if (GetTempPathA(sizeof temp, temp) == 0) return false;
    *folder = std::string(temp) + "themebench." + std::to_string(GetCurrentProcessId());
    if (folder->size() + 1 >= 60) return false;
    CreateDirectoryA(folder->c_str(), nullptr);
    const std::string appIni = *folder + "\\NORVAAPP.INI";
    const std::string catalogue = *folder + "\\" + LoadStr(IDS_APP_SETTINGS_FILE);
    const std::string list = LoadStr(IDS_CAT_LIST_SECTION);
    const std::string stem = data + "\\USCounties.";
    bool ok = WritePrivateProfileStringA("Config", "Present", "1", appIni.c_str()) != FALSE;
    ok = ok && WritePrivateProfileStringA(list.c_str(), LoadStr(IDS_CAT_DOMAIN_COUNT), "1", catalogue.c_str());
    ok = ok && WritePrivateProfileStringA(list.c_str(), (std::string(LoadStr(IDS_CAT_DOMAIN_KEY)) + "1").c_str(),
                                          kDomain, catalogue.c_str());
    ok = ok && WritePrivateProfileStringA(kDomain, "ZrFiles", "1", catalogue.c_str());
    ok = ok && WritePrivateProfileStringA(kDomain, "ZrFile1", (stem + "zr").c_str(), catalogue.c_str());
    ok = ok && WritePrivateProfileStringA(kDomain, "Index1", (stem + "DB1").c_str(), catalogue.c_str());
    ok = ok && WritePrivateProfileStringA(kDomain, "Index2", (stem + "DB2").c_str(), catalogue.c_str());
    if (!ok) return false;
    HKEY product = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &product,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const std::string value = *folder;
    ok = RegSetValueExA(product, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(product);
    CfgResetForTest();
    return ok;
}

void RemoveConfiguration(const std::string &folder) {
    DeleteFileA((folder + "\\NORVAAPP.INI").c_str());
    DeleteFileA((folder + "\\" + LoadStr(IDS_APP_SETTINGS_FILE)).c_str());
    RemoveDirectoryA(folder.c_str());
}

struct Row {
    std::string name, value;
};

// One row per record of the domain's first index (the names the data know the
// counties by), with a value from 0 to 999, shuffled.
std::vector<Row> CountyRows(CRegistryDomain *domain) {
    std::vector<Row> rows;
    const int n = domain->GetIndexCount(1);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int k = 1; k <= n; ++k) {
        const char *name = domain->GetIndexEntry(1, k, 1);
        if (name == nullptr || name[0] == '\0') continue;
        rows.push_back({name, std::to_string(next() % 1000)});
    }
    for (size_t i = rows.size(); i > 1; --i) std::swap(rows[i - 1], rows[next() % i]);
    return rows;
}

// The map of a document drawn over the whole bitmap, as the map area draws it.
class Picture {
public:
    Picture() : surface_(kWidth, kHeight) { cdc_.Attach(surface_.dc()); }
    ~Picture() { cdc_.Detach(); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    void Clear() { PatBlt(surface_.dc(), 0, 0, kWidth, kHeight, WHITENESS); }
    // The first drawing of a document also puts its overlays on the map and fits it.
    void Draw(COrsyleDoc &doc) {
        CZrMap &map = doc.m_engineMap;
        map.m_areaRect = RECT{0, 0, kWidth, kHeight};
        map.m_pDC = &cdc_;
        if (!doc.m_selection.m_attached) {
            doc.m_selection.AttachAll(map);
            map.ResetView();
        }
        doc.m_selection.DrawAll(map);
        map.m_pDC = nullptr;
        GdiFlush();
    }
    int Count(COLORREF colour) const { return surface_.count(colour); }
    // Saved as name in the folder when one is given.
    void Save(const std::string &folder, const char *name) const {
        if (!folder.empty()) surface_.saveBmp(folder + "\\" + name);
    }

private:
    testsupport::DibSurface surface_;
    CDC cdc_;
};

// A new document with the counties selected and the rows in its table, the legend
// classes of five ranges worked out, and its map drawn once.
COrsyleDoc *FreshDocument(const std::vector<Row> &rows, int domainIndex, Picture &picture) {
    auto *doc = new COrsyleDoc;
    doc->m_bAutoDelete = FALSE;
    doc->AddDomainByName(kDomain);
    CDataTable &table = *doc->m_dataTable;
    for (const Row &r : rows) table.AddRow(r.name.c_str(), r.value.c_str(), "");
    table.m_domainIndex = domainIndex;
    doc->m_dataCategorical = 0;
    doc->m_legendRanges = 5;
    doc->ComputeLegendClasses(0);
    static const uint8_t kRanges[5][3] = {{255, 255, 178}, {254, 204, 92}, {253, 141, 60}, {240, 59, 32}, {189, 0, 38}};
    for (int i = 0; i < DOC_LEGEND_COLORS; ++i) {
        const uint8_t *c = kRanges[i % 5];
        doc->m_legendColors[i] = RendColorSet(c[0], c[1], c[2]);
    }
    picture.Clear();
    picture.Draw(*doc);
    return doc;
}

int BoundCount(COrsyleDoc &doc) { return doc.m_selection.m_bindings.m_boundCount; }

// Times one colouring on a fresh document: the colouring alone and with the drawing
// after it, appended to the two lists.
template <class Colour>
COrsyleDoc *TimeColouring(const std::vector<Row> &rows, int domainIndex, Picture &picture, Colour colour,
                          std::vector<double> &alone, std::vector<double> &drawn) {
    COrsyleDoc *doc = FreshDocument(rows, domainIndex, picture);
    const double t0 = Seconds();
    colour(*doc);
    const double t1 = Seconds();
    picture.Draw(*doc);
    const double t2 = Seconds();
    alone.push_back(t1 - t0);
    drawn.push_back(t2 - t0);
    return doc;
}

int Run(const std::vector<Row> &rows, int domainIndex, int rounds, const std::string &pictures) {
    Picture picture;
    std::vector<double> refresh, theme, themeDrawn, fill, fillDrawn;
    int themeBound = 0, fillBound = 0, filledPixels = 0;
    for (int round = 0; round < rounds; ++round) {
        testsupport::BenchSides(
            [&] {
                COrsyleDoc *doc = TimeColouring(
                    rows, domainIndex, picture, [](COrsyleDoc &d) { d.BuildRangeTheme(); }, theme,
                    themeDrawn);
                themeBound = BoundCount(*doc);
                picture.Save(pictures, "theme.bmp");
                delete doc;

                doc = TimeColouring(
                    rows, domainIndex, picture, [](COrsyleDoc &d) { d.FillListedRegions(); }, fill,
                    fillDrawn);
                fillBound = BoundCount(*doc);
                filledPixels = picture.Count(doc->m_bgColor[DOC_BG_MAP_OBJECTS]);
                picture.Save(pictures, "fill.bmp");
                delete doc;
            },
            [&] {
                COrsyleDoc *doc = FreshDocument(rows, domainIndex, picture);
                const double t0 = Seconds();
                picture.Draw(*doc);
                refresh.push_back(Seconds() - t0);
                delete doc;
            });
    }
    const double r = Median(refresh);
    std::printf("%s into %d x %d, %d rows, %d rounds (medians)\n", kDomain, kWidth, kHeight,
                static_cast<int>(rows.size()), rounds);
    std::printf("regions bound: range theme %d, map-object fill %d; %d pixels in the fill\n", themeBound,
                fillBound, filledPixels);
    std::printf("one refresh of the map:             %9.1f ms\n", r * 1000.0);
    std::printf("first range theme:                  %9.1f ms\n", Median(theme) * 1000.0);
    std::printf("first range theme and drawing:      %9.1f ms\n", Median(themeDrawn) * 1000.0);
    std::printf("first map-object fill:              %9.1f ms\n", Median(fill) * 1000.0);
    std::printf("first map-object fill and drawing:  %9.1f ms\n", Median(fillDrawn) * 1000.0);
    std::printf("range theme / one refresh:          %9.2f\n", Median(theme) / r);
    std::printf("map-object fill / one refresh:      %9.2f\n", Median(fill) / r);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string data;
    if (argc > 1) {
        data = argv[1];
    } else if (const char *root = std::getenv("NORVA_SOURCE_DIR")) {
        data = std::string(root) + "/data";
    } else {
        data = ".";
    }
    for (char &c : data)
        if (c == '/') c = '\\';
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string pictures = argc > 3 ? argv[3] : "";
    if (!FileExists(data + "\\USCounties.zr")) {
        std::fprintf(stderr, "themebench: no USCounties.zr in %s\n", data.c_str());
        return 1;
    }

    HMODULE resources = LoadResourceLibrary();
    if (resources == nullptr) {
        std::fprintf(stderr, "themebench: cannot load davevev.dll\n");
        return 1;
    }
    UtilSetResourceModule(resources);
    AfxSetResourceHandle(resources);
    for (const char *name : kEngineFiles) _putenv((std::string(name) + "=" + data + "\\" + name).c_str());

    int status = 0;
    {
        testsupport::PrivateMachineRegistry machine;
        std::string folder;
        if (!machine.active() || !MakeConfiguration(data, &folder)) {
            std::fprintf(stderr, "themebench: cannot make a configuration folder\n");
            status = 1;
        } else {
            COrsyleApp app;  // documents take their preferences from the application
            CRegistryDomain *domain = AppGetOverlayRegistry().FindDomain(kDomain);
            const std::vector<Row> rows = CountyRows(domain);
            if (rows.empty()) {
                std::fprintf(stderr, "themebench: no county names in the index\n");
                status = 1;
            } else {
                status = Run(rows, AppGetOverlayRegistry().IndexOf(domain), rounds, pictures);
            }
        }
        RemoveConfiguration(folder);
    }
    AfxSetResourceHandle(nullptr);
    UtilSetResourceModule(nullptr);
    FreeLibrary(resources);
    return status;
}
