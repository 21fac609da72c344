// Clipboard formats and the OLE import's registry side: registration once, the
// exchange format a class lists first, and files whose type has no entry.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "filters/oleimport.h"
#include "testsupport/olesvc.h"
#include "base/base.h"

namespace {

// Checks clipboard format registration, the search for a class's exchange format, and the import
// of a file through a real OLE server process. The tests describe their classes in the registry:
// MakeClass and SetValue write below HKEY_CLASSES_ROOT, keys_ collects the top keys, and TearDown
// deletes them. The process id is part of the class ids, program ids and extensions made here, so
// test processes running side by side keep apart. A marker file written by the server tells
// whether it was started.
class OleImport : public ::testing::Test {
protected:
    void SetUp() override {
        const char *binary = getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        // Mapped as data, the library offers its resources but none of its code runs.
        resources_ = LoadLibraryExA((std::string(binary) + "/bin/davevev.dll").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(resources_, nullptr);
        UtilSetResourceModule(resources_);
        // S_FALSE, for a thread already initialised, also counts as success and needs its own
        // OleUninitialize.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        suffix_ = std::to_string(GetCurrentProcessId());
    }
    void TearDown() override {
        // Deleting the tree takes the subkeys along, so only top keys need to be in keys_. A key
        // that was never created gives an error, which is ignored.
        for (const std::string &key : keys_) RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
        OleUninitialize();
        // Cleared before the library is freed, so the module set in SetUp is not left pointing at
        // an unloaded one.
        UtilSetResourceModule(nullptr);
        FreeLibrary(resources_);
    }
    void SetValue(const std::string &key, const char *value) {
        // RegSetValueA creates missing keys on the way and sets the default value. A failed
        // assertion leaves only this helper; the calling test goes on.
        ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value, 0), ERROR_SUCCESS) << key;
    }
    // A class whose data formats are listed in this order.
    std::string MakeClass(int n, const std::vector<const char *> &formats) {
        char id[64];
        // The last group joins n and the process id in hex: n = 30 and process 4660 give
        // 001E00001234.
        std::snprintf(id, sizeof id, "{6E0F1A2B-3C4D-4E5F-8A9B-%04X%08lX}", n, GetCurrentProcessId());
        const std::string key = std::string("CLSID\\") + id;
        keys_.push_back(key);
        // The position becomes the subkey name, so the first format lands under GetSet\0. An empty
        // list writes nothing, not even the class key.
        for (size_t i = 0; i < formats.size(); ++i)
            SetValue(key + "\\DataFormats\\GetSet\\" + std::to_string(i), formats[i]);
        return id;
    }
    static CLSID ToClsid(const std::string &text) {
        WCHAR wide[64];
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 64);
        CLSID id = {};
        CLSIDFromString(wide, &id);
        return id;
    }
    HMODULE resources_ = nullptr;
    std::string suffix_;
    std::vector<std::string> keys_;
};

TEST_F(OleImport, FormatsRegisterOnce) {
    RegisterClipFormats();
    RegisterClipFormats();
    EXPECT_EQ(ClipFormatsRegistrations(), 1);
    for (int i = 0; i < CLIPFMT_COUNT; ++i) {
        const ClipFormatId id = static_cast<ClipFormatId>(i);
        EXPECT_NE(ClipFormat(id), 0u);
        // Registering a known name returns its existing number, so this call serves as a lookup.
        EXPECT_EQ(ClipFormat(id), RegisterClipboardFormatA(ClipFormatName(id))) << ClipFormatName(id);
        char name[128] = "";
        GetClipboardFormatNameA(ClipFormat(id), name, sizeof name);
        EXPECT_STREQ(name, ClipFormatName(id));
    }
}

TEST_F(OleImport, FirstListedExchangeFormatWins) {
    RegisterClipFormats();
    const UINT wide32 = ClipFormat(CLIPFMT_PICTURE32), narrow = ClipFormat(CLIPFMT_PICTURE16);
    // The first two cases swap the order of the exchange formats, so a fixed preference for either
    // would fail one of them. The last two have none to offer and expect 0 for both result and
    // format.
    const struct { std::vector<const char *> formats; int result; UINT format; } cases[] = {
        {{"Embed Source,1,8,1", "Norva Picture Interchange Data,1,1,1", "Norva 32-bit Picture Interchange Data,1,1,1"},
         1, narrow},
        {{"Norva 32-bit Picture Interchange Data,1,1,1", "Norva Picture Interchange Data,1,1,1"}, 1, wide32},
        {{"Embed Source,1,8,1", "Text,1,1,1"}, 0, 0},
        {{}, 0, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string id = MakeClass(++n, c.formats);
        // MakeClass wrote nothing for the empty list; this gives the class a key without data
        // formats.
        if (c.formats.empty()) SetValue("CLSID\\" + id, "no formats");
        const CLSID clsid = ToClsid(id);
        // A value no case expects, so the function must write the format even when it finds none.
        UINT format = 12345;
        EXPECT_EQ(FindExchangeFormat(&clsid, nullptr, &format), c.result) << id;
        EXPECT_EQ(format, c.format) << id;
    }
    // By program id.
    const std::string id = MakeClass(9, {"Norva 32-bit Picture Interchange Data,1,1,1"});
    const std::string progId = "NorvaTest.Picture" + suffix_;
    keys_.push_back(progId);
    SetValue(progId + "\\CLSID", id.c_str());
    UINT format = 0;
    EXPECT_EQ(FindExchangeFormat(nullptr, progId.c_str(), &format), 1);
    EXPECT_EQ(format, wide32);
    EXPECT_EQ(FindExchangeFormat(nullptr, "NorvaTest.NoSuchProgram", &format), 0);
    // The program's own class needs no server.
    const CLSID own = ToClsid("{4F2A9C61-1D3B-47E8-9A5C-3B7E0D2C6F14}");
    // Result 2 sets the program's own class apart from a registered one, and no format goes with
    // it.
    EXPECT_EQ(FindExchangeFormat(&own, nullptr, &format), 2);
    EXPECT_EQ(format, 0u);
}

std::string ServerPath() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path = exe;
    // Keeps the folder with its backslash: C:\t\run.exe becomes C:\t\pictureserver.exe.
    return path.substr(0, path.rfind('\\') + 1) + "pictureserver.exe";
}

TEST_F(OleImport, ServerHandsBackTheFirstListedFormat) {
    std::string why;
    if (!testsupport::WaitForOleService(&why)) GTEST_SKIP() << why;
    // The class lists the 16-bit exchange format before the 32-bit one; the server
    // serves only the 16-bit one, so the picture arrives only if that one is asked.
    const std::string id = MakeClass(30, {"Norva Picture Interchange Data,1,1,1",
                                          "Norva 32-bit Picture Interchange Data,1,1,1"});
    // The quotes keep a path with spaces, and the format name with its spaces, as single arguments
    // of the server.
    SetValue("CLSID\\" + id + "\\LocalServer32",
             ("\"" + ServerPath() + "\" " + id + " \"Norva Picture Interchange Data\"").c_str());
    const std::string progId = "NorvaTest.Served" + suffix_;
    const std::string ext = ".nrs" + suffix_;
    keys_.push_back(progId);
    keys_.push_back(ext);
    SetValue(progId + "\\CLSID", id.c_str());
    // The import has to follow this chain: extension to program id, program id to class, class to
    // server.
    SetValue(ext, progId.c_str());

    const std::string file = "picture" + ext;
    const char raw[] = "RIFF\x10\0\0\0NMX1picture-bytes\xff";
    // The explicit length keeps the embedded zeros and drops the literal's terminator, leaving 26
    // bytes.
    const std::string bytes(raw, sizeof raw - 1);
    // The temporary stream closes the file at the end of this statement, before the server opens
    // it.
    std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
    char full[MAX_PATH];
    GetFullPathNameA(file.c_str(), MAX_PATH, full, nullptr);
    const std::string marker = "served" + suffix_ + ".txt";
    // A marker left from an earlier run would otherwise pass for a server start.
    DeleteFileA(marker.c_str());
    SetEnvironmentVariableA("PICTURESERVER_MARKER", marker.c_str());

    HGLOBAL data = OleImportFile(full);
    ASSERT_NE(data, nullptr);
    // The block may be larger than requested, so the size is a lower bound and only the file's
    // length is compared.
    ASSERT_GE(GlobalSize(data), bytes.size());
    EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(data)), bytes.size()), bytes);
    GlobalUnlock(data);
    // The returned block belongs to the caller.
    GlobalFree(data);
    EXPECT_NE(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the server ran";

    // A class without an exchange format: the same server is never started.
    DeleteFileA(marker.c_str());
    const std::string plain = MakeClass(31, {"Text,1,1,1"});
    SetValue("CLSID\\" + plain + "\\LocalServer32",
             ("\"" + ServerPath() + "\" " + plain + " Text").c_str());
    const std::string plainProg = "NorvaTest.Plain" + suffix_;
    const std::string plainExt = ".nrp" + suffix_;
    keys_.push_back(plainProg);
    keys_.push_back(plainExt);
    SetValue(plainProg + "\\CLSID", plain.c_str());
    SetValue(plainExt, plainProg.c_str());
    // This file is never created: the type alone must be enough to refuse it.
    EXPECT_EQ(OleImportFile(("C:\\pictures\\x" + plainExt).c_str()), nullptr);
    EXPECT_EQ(OleImportFile(("C:\\pictures\\x.none" + suffix_).c_str()), nullptr) << "no entry at all";
    EXPECT_EQ(OleImportFile("C:\\pictures\\noextension"), nullptr);
    EXPECT_EQ(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "no server was started";
    SetEnvironmentVariableA("PICTURESERVER_MARKER", nullptr);
}

}  // namespace
