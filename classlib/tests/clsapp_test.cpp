// The application object's standard settings: the recently-used file list and the
// preview page count, read from and written to the application's settings (a profile
// file, or the registry after SetRegistryKey), and the 3-D controls switch.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"

namespace {

// Runs a real CWinApp against real storage and checks what it reads and writes. A SettingsApp
// points the application at an ini file in the current directory or at a registry key, and deletes
// that storage when it goes out of scope. The tests write raw entries, call LoadStdProfileSettings
// to turn them into the recent file list and page count, and compare the names through ListOf.
// Changes reach storage again through ExitInstance, so loading, changing and exiting must happen
// in that order. Two of the tests repeat the same expectations for both kinds of storage.
std::string WorkFile(const char *name) {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir) + "\\" + name;
}

// An application object whose settings live in a file or a registry key of the
// test's own; both are removed again.
class SettingsApp {
public:
    SettingsApp(bool inRegistry, const char *name) : app_(name) {
        if (inRegistry) {
            // The process id keeps test runs that overlap from sharing, or deleting, each other's
            // key.
            key_ = std::string("NorvaClsAppTest") + std::to_string(GetCurrentProcessId());
            app_.SetRegistryKey(key_.c_str());
        } else {
            // A full path is needed because the Windows profile functions look for a bare file
            // name in the Windows directory.
            profile_ = WorkFile((std::string(name) + ".ini").c_str());
            // profile_ is not changed after this, so the pointer from c_str() stays valid while a
            // test uses the application.
            app_.m_pszProfileName = profile_.c_str();
        }
    }
    // Also runs when a failed ASSERT leaves the test early, so no storage is left for the next
    // case.
    ~SettingsApp() { Clear(); }
    void Clear() {
        // The check for an empty key matters: without it a profile-based object would pass
        // "Software\\" and aim the tree deletion at far more than the test's own key.
        if (!key_.empty()) RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + key_).c_str());
        if (!profile_.empty()) DeleteFileA(profile_.c_str());
    }
    CWinApp &app() { return app_; }
    const std::string &profile() const { return profile_; }

private:
    CWinApp app_;
    std::string key_, profile_;
};

std::vector<std::string> ListOf(const CWinApp &app) {
    std::vector<std::string> names;
    // A missing list and an empty one both give no names; a test that must tell them apart checks
    // the pointer itself.
    if (app.m_pRecentFileList == nullptr) return names;
    for (int i = 0; i < app.m_pRecentFileList->GetCount(); ++i)
        names.push_back(static_cast<LPCSTR>(app.m_pRecentFileList->GetAt(i)));
    return names;
}

TEST(ClsAppTest, Enable3dControlsSucceeds) {
    CWinApp app("threed");
    EXPECT_TRUE(app.Enable3dControls());
}

TEST(ClsAppTest, StandardSettingsAreReadFromTheProfileAndTheRegistry) {
    struct Entry {
        const char *key, *value;
    };
    // previewPages is text so that a case can hold a malformed number. listSize is the capacity of
    // the list, not the number of names in it.
    struct Case {
        const char *label;
        UINT maxMru;
        std::vector<Entry> files;
        const char *previewPages;  // null: not written
        std::vector<std::string> list;
        int listSize;  // -1: no list
        UINT pages;
    };
    // In the second case File5 lies past the size of 4 and is skipped, while File3 moves up to
    // index 1; the size stays 4 with two names. For a repeated file the comparison ignores letter
    // case and the first spelling stays. A request for 20 is cut to 16, so File16 is still read
    // and File17 is not.
    const std::vector<Case> cases = {
        {"four files of four",
         4,
         {{"File1", "C:\\A.MAP"}, {"File2", "C:\\B.MAP"}, {"File3", "C:\\C.MAP"}, {"File4", "C:\\D.MAP"}},
         "2",
         {"C:\\A.MAP", "C:\\B.MAP", "C:\\C.MAP", "C:\\D.MAP"},
         4,
         2},
        {"gaps close, entries past the size are not read",
         4,
         {{"File1", "C:\\A.MAP"}, {"File3", "C:\\C.MAP"}, {"File5", "C:\\E.MAP"}},
         "1",
         {"C:\\A.MAP", "C:\\C.MAP"},
         4,
         1},
        {"a repeated file is one entry",
         4,
         {{"File1", "C:\\A.MAP"}, {"File2", "c:\\a.map"}, {"File3", "C:\\B.MAP"}},
         nullptr,
         {"C:\\A.MAP", "C:\\B.MAP"},
         4,
         0},
        {"nothing stored", 4, {}, nullptr, {}, 4, 0},
        {"no list wanted", 0, {{"File1", "C:\\A.MAP"}}, "2", {}, -1, 2},
        {"the list holds at most 16",
         20,
         {{"File16", "C:\\P.MAP"}, {"File17", "C:\\Q.MAP"}},
         nullptr,
         {"C:\\P.MAP"},
         16,
         0},
        {"three pages cannot be shown", 4, {}, "3", {}, 4, 0},
        {"negative pages", 4, {}, "-1", {}, 4, 0},
        {"pages not a number", 4, {}, "two", {}, 4, 0},
    };
    for (bool inRegistry : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.label) + (inRegistry ? " (registry)" : " (profile)"));
            // Each case needs fresh storage: with the first case's entries left behind, the second
            // would also find its File2 and File4.
            SettingsApp settings(inRegistry, "stdsettings");
            CWinApp &app = settings.app();
            for (const Entry &e : c.files)
                ASSERT_TRUE(app.WriteProfileString("Recent File List", e.key, e.value));
            if (c.previewPages != nullptr) {
                // The registry keeps numbers as numbers; a text there is no number.
                bool number =
                    std::string(c.previewPages).find_first_not_of("-0123456789") == std::string::npos;
                // "3" and "-1" pass the digit check and go to the registry as integers, while
                // "two" is written as text. A profile gets text in every case.
                if (inRegistry && number)
                    ASSERT_TRUE(app.WriteProfileInt("Settings", "PreviewPages", atoi(c.previewPages)));
                else
                    ASSERT_TRUE(app.WriteProfileString("Settings", "PreviewPages", c.previewPages));
            }

            app.LoadStdProfileSettings(c.maxMru);
            if (c.listSize < 0) {
                EXPECT_EQ(app.m_pRecentFileList, nullptr);
            } else {
                ASSERT_NE(app.m_pRecentFileList, nullptr);
                EXPECT_EQ(app.m_pRecentFileList->GetSize(), c.listSize);
                // Loading does not count as a change, even when gaps were closed or a repeat was
                // dropped.
                EXPECT_FALSE(app.m_pRecentFileList->IsChanged());
            }
            EXPECT_EQ(ListOf(app), c.list);
            // Missing, non-numeric and out-of-range values all end as 0; -1 must not survive as a
            // huge unsigned count.
            EXPECT_EQ(app.m_nNumPreviewPages, c.pages);
        }
    }
}

TEST(ClsAppTest, RecentFilesMoveUpDropOutAndAreWrittenBackAtTheEnd) {
    for (bool inRegistry : {false, true}) {
        SCOPED_TRACE(inRegistry ? "registry" : "profile");
        // Lives past the inner block, so the second half reads back what ExitInstance stored.
        SettingsApp settings(inRegistry, "recentfiles");
        {
            CWinApp &app = settings.app();
            app.LoadStdProfileSettings(3);
            app.AddToRecentFileList("C:\\MAPS\\ONE.MAP");
            app.AddToRecentFileList("C:\\MAPS\\TWO.MAP");
            app.AddToRecentFileList("C:\\MAPS\\THREE.MAP");
            EXPECT_EQ(ListOf(app), (std::vector<std::string>{"C:\\MAPS\\THREE.MAP", "C:\\MAPS\\TWO.MAP",
                                                             "C:\\MAPS\\ONE.MAP"}));
            // The same file in other letters moves up and takes the new spelling.
            app.AddToRecentFileList("c:\\maps\\one.map");
            EXPECT_EQ(ListOf(app), (std::vector<std::string>{"c:\\maps\\one.map", "C:\\MAPS\\THREE.MAP",
                                                             "C:\\MAPS\\TWO.MAP"}));
            // A fourth file pushes the oldest out.
            app.AddToRecentFileList("C:\\MAPS\\FOUR.MAP");
            EXPECT_EQ(ListOf(app), (std::vector<std::string>{"C:\\MAPS\\FOUR.MAP", "c:\\maps\\one.map",
                                                             "C:\\MAPS\\THREE.MAP"}));
            app.AddToRecentFileList("");
            app.AddToRecentFileList(nullptr);
            EXPECT_EQ(app.m_pRecentFileList->GetCount(), 3);
            // A relative name is kept as the full path it stands for.
            app.AddToRecentFileList("FIVE.MAP");
            // The name is resolved against the current directory, which is also where WorkFile
            // builds its path.
            EXPECT_EQ(ListOf(app).front(), WorkFile("FIVE.MAP"));
            // The list is now FIVE, FOUR, one. Index 2 drops the last name, and index 7 is out of
            // range and changes nothing.
            app.m_pRecentFileList->Remove(2);
            app.m_pRecentFileList->Remove(7);
            EXPECT_EQ(ListOf(app), (std::vector<std::string>{WorkFile("FIVE.MAP"), "C:\\MAPS\\FOUR.MAP"}));
            EXPECT_TRUE(app.m_pRecentFileList->IsChanged());
            // A stale third entry from an earlier run is removed when the list is written.
            ASSERT_TRUE(app.WriteProfileString("Recent File List", "File3", "C:\\OLD.MAP"));
            app.ExitInstance();
        }
        CWinApp &app = settings.app();
        EXPECT_EQ(static_cast<LPCSTR>(app.GetProfileString("Recent File List", "File1")),
                  WorkFile("FIVE.MAP"));
        EXPECT_STREQ(app.GetProfileString("Recent File List", "File2"), "C:\\MAPS\\FOUR.MAP");
        // The default "(none)" can only come back if the entry is gone.
        EXPECT_STREQ(app.GetProfileString("Recent File List", "File3", "(none)"), "(none)");
        app.LoadStdProfileSettings(3);
        EXPECT_EQ(ListOf(app), (std::vector<std::string>{WorkFile("FIVE.MAP"), "C:\\MAPS\\FOUR.MAP"}));
    }
}

TEST(ClsAppTest, AnUnchangedListWritesNothing) {
    SettingsApp settings(false, "unchanged");
    CWinApp &app = settings.app();
    app.LoadStdProfileSettings(4);
    app.ExitInstance();
    // Writing a profile entry would create the file, so its absence shows that nothing was
    // written.
    EXPECT_EQ(GetFileAttributesA(settings.profile().c_str()), INVALID_FILE_ATTRIBUTES);
    // Without a list, adding a file is nothing.
    app.LoadStdProfileSettings(0);
    // Had the earlier list of four survived the load with 0, this name would change it and the
    // exit below would create the file.
    app.AddToRecentFileList("C:\\A.MAP");
    app.ExitInstance();
    EXPECT_EQ(GetFileAttributesA(settings.profile().c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
