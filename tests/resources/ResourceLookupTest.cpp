/*
 * Checks the embedded resource table. File names become resource names by dropping every character
 * other than ASCII letters, digits and underscores, with each dot becoming an underscore. Every
 * listed entry must be found by that name, with its own file name and non-empty bytes followed by
 * a zero byte. The markup entry must be a complete HTML text listed last. Names not in the table,
 * including one whose hash collides, must give null and a size of 0.
 */
#include "page/resources/NamedResources.h"
#include "ResourceNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace PageResources;

TEST (ResourceNames, FileNamesBecomeResourceNamesByTheNameRule)
{
    // Hyphens drop out ("plugin-quillmere" becomes "pluginquillmere"), an existing underscore
    // stays, and the space, the non-ASCII bytes and '~' vanish.
    const std::pair<const char*, const char*> cases[] = {
        { "plugin.html", "plugin_html" },
        { "plugin-quillmere-Cmq6du7P.js", "pluginquillmereCmq6du7P_js" },
        { "ArchivoBlack-400-latin-ext-DT-vtzpT.woff2", "ArchivoBlack400latinextDTvtzpT_woff2" },
        { "vask-moor-mark-BT_clZyH.png", "vaskmoormarkBT_clZyH_png" },
        { "loop-116-abcd123-.wav", "loop116abcd123_wav" },
        { "a b\xc3\xa9~.tar.gz", "ab_tar_gz" },
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ (resourceNameOf (file), name) << file;
}

TEST (ResourceLookup, EveryEntryIsFoundByItsNameWithItsFileNameAndBytes)
{
    ASSERT_GT (namedResourceListSize, 0);
    std::set<std::string> names, files;

    for (int i = 0; i < namedResourceListSize; ++i)
    {
        // namedResourceList and resourceFileNames are parallel arrays indexed alike.
        const std::string name = namedResourceList[i], file = resourceFileNames[i];
        EXPECT_EQ (resourceNameOf (file), name) << file;
        EXPECT_TRUE (names.insert (name).second) << "duplicate " << name;
        EXPECT_TRUE (files.insert (file).second) << "duplicate " << file;

        // size starts at -1 so that a lookup which leaves it unset fails the check that it is
        // above 0.
        int size = -1;
        const char* data = getNamedResource (name.c_str(), size);
        ASSERT_NE (data, nullptr) << name;
        EXPECT_GT (size, 0) << name;
        // Reading data[size] relies on a zero byte stored just past each resource's data.
        EXPECT_EQ (data[size], 0) << name << ": the byte after the data is 0";
        EXPECT_STREQ (getNamedResourceFileName (name.c_str()), file.c_str());
    }
    EXPECT_EQ (std::string (resourceFileNames[namedResourceListSize - 1]), "plugin.html") << "the markup comes last";
}

TEST (ResourceLookup, MarkupIsAnHtmlDocument)
{
    int size = 0;
    const char* data = getNamedResource ("plugin_html", size);
    ASSERT_NE (data, nullptr);
    ASSERT_GE (size, 15);
    EXPECT_EQ (std::string (data, 15), "<!doctype html>");
    // strlen matching size shows that the markup holds no zero byte before its end.
    EXPECT_EQ ((size_t) size, std::strlen (data)) << "text without 0 bytes: the size stops at the text's end";
    EXPECT_STREQ (getNamedResourceFileName ("plugin_html"), "plugin.html");
}

TEST (ResourceLookup, NamesNotInTheTableGiveNothing)
{
    // "pmVgin_html" has the same 31-hash as "plugin_html" ('l'+1, 'u'-31): the
    // hash alone must not pick an entry.
    const char* misses[] = { nullptr, "", "plugin.html", "Plugin_html", "plugin_htm", "plugin_html ", "pmVgin_html" };
    // This guards the premise: if the two hashes stopped colliding, the "pmVgin_html" miss would
    // no longer show that lookup compares whole names.
    ASSERT_EQ (resourceNameHash ("pmVgin_html"), resourceNameHash ("plugin_html"));

    for (const char* name : misses)
    {
        // size starts at 123 so the checks below see that a miss resets it to 0.
        int size = 123;
        EXPECT_EQ (getNamedResource (name, size), nullptr) << (name ? name : "(null)");
        EXPECT_EQ (size, 0) << (name ? name : "(null)");
        EXPECT_EQ (getNamedResourceFileName (name), nullptr) << (name ? name : "(null)");
    }
}
