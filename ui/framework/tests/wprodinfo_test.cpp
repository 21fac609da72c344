/*
 * Checks the one program-wide product record that Register fills from a descriptor and Get hands
 * back, and then the helper that reports the resource instance. Get returns null until the first
 * Register call, and each later call replaces the earlier values. The first test therefore has to
 * run before any other code registers, while the folder test can register repeatedly.
 */
#include "ui/framework/wprodinfo.h"

#include <gtest/gtest.h>

#include "classlib/classlib.h"

namespace {

// Runs first in this program (the registered state cannot be undone).
TEST(WProductInfoTest, UnregisteredThenRegisteredWithTheApplicationsFields) {
    EXPECT_EQ(WProductInfo::Get(), nullptr);

    WProductInfoDesc desc;
    // A new descriptor holds null texts and the number 0, so a field the caller skips, such as
    // m_pszSecondDir below, reaches Register as null.
    EXPECT_EQ(desc.m_pszConfigFile, nullptr);
    EXPECT_EQ(desc.m_pszConfigDir, nullptr);
    EXPECT_EQ(desc.m_pszSecondDir, nullptr);
    EXPECT_EQ(desc.m_pszShortName, nullptr);
    EXPECT_EQ(desc.m_pszProductName, nullptr);
    EXPECT_EQ(desc.m_pszSecondId, nullptr);
    EXPECT_EQ(desc.m_nNumber, 0);

    desc.m_pszConfigFile = "C:\\NORVA\\CONFIG\\NORVAMAP.INI";
    desc.m_pszConfigDir = "C:\\NORVA\\CONFIG\\";
    desc.m_pszShortName = "Krth";
    desc.m_pszProductName = "Norva Map";
    desc.m_pszSecondId = "";
    desc.m_nNumber = 4;
    EXPECT_EQ(WProductInfo::Register(&desc), TRUE);

    const WProductInfo *info = WProductInfo::Get();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_bRegistered, 1);
    EXPECT_STREQ(info->m_strConfigFile, "C:\\NORVA\\CONFIG\\NORVAMAP.INI");
    EXPECT_STREQ(info->m_strConfigDir, "C:\\NORVA\\CONFIG\\");  // no second backslash
    EXPECT_STREQ(info->m_strSecondDir, "");                     // no lone backslash
    EXPECT_STREQ(info->m_strShortName, "Krth");
    EXPECT_STREQ(info->m_strProductName, "Norva Map");
    EXPECT_STREQ(info->m_strSecondId, "");
    EXPECT_EQ(info->m_nNumber, 4);
    // What the toolbar configuration file is named from.
    EXPECT_STREQ(info->m_strConfigDir + info->m_strShortName + "bars.cfg", "C:\\NORVA\\CONFIG\\Krthbars.cfg");
}

// Each row feeds one input to both folder fields. A backslash is added only to non-empty text that
// does not already end in one: "cfg" becomes "cfg\", while "C:\" stays unchanged.
TEST(WProductInfoTest, FoldersGetOneTrailingBackslashAndNullTextsBecomeEmpty) {
    struct Case {
        const char *label, *dirIn, *dirOut;
    } cases[] = {
        {"without backslash", "C:\\CFG", "C:\\CFG\\"},
        {"with backslash", "C:\\CFG\\", "C:\\CFG\\"},
        {"root", "C:\\", "C:\\"},
        {"relative", "cfg", "cfg\\"},
        {"empty", "", ""},
        {"null", nullptr, ""},
        {"slash is not a backslash", "C:/cfg/", "C:/cfg/\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh descriptor on each pass leaves the other texts null, so values from an earlier
        // registration would show up in the empty-text checks below.
        WProductInfoDesc desc;
        desc.m_pszConfigDir = c.dirIn;
        desc.m_pszSecondDir = c.dirIn;
        desc.m_nNumber = -7;
        ASSERT_EQ(WProductInfo::Register(&desc), TRUE);
        const WProductInfo *info = WProductInfo::Get();
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->m_strConfigDir, c.dirOut);
        EXPECT_STREQ(info->m_strSecondDir, c.dirOut);
        // Registering again overwrites every field, texts given as null included.
        EXPECT_STREQ(info->m_strConfigFile, "");
        EXPECT_STREQ(info->m_strShortName, "");
        EXPECT_STREQ(info->m_strProductName, "");
        EXPECT_STREQ(info->m_strSecondId, "");
        EXPECT_EQ(info->m_nNumber, -7);
    }
}

TEST(WProductInfoTest, ResourceInstanceFollowsTheClassLibrarysResourceHandle) {
    HINSTANCE before = AfxGetResourceHandle();
    EXPECT_EQ(WGetResourceInstance(), before);
    // kernel32.dll is loaded in every Windows process, so this yields a real module handle without
    // a reference to release.
    HINSTANCE kernel = GetModuleHandleA("kernel32.dll");
    AfxSetResourceHandle(kernel);
    EXPECT_EQ(WGetResourceInstance(), kernel);
    AfxSetResourceHandle(nullptr);
    // Comparing with the class library's own answer, not with null, keeps the check independent of
    // how it treats a null handle.
    EXPECT_EQ(WGetResourceInstance(), AfxGetResourceHandle());
    EXPECT_EQ(WGetToolTipsEnabled(), 1);
}

}  // namespace
