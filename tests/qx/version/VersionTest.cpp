/*
 * Checks that setVersion stores the number and text as given, while the revision answers fixed
 * values regardless.
 */
#include "qx/version/Version.h"

#include <gtest/gtest.h>

using namespace qx::version;

TEST(Version, StoresVersionAndReportsFixedRevision) {
    setVersion(7379, "1.0.7379");
    EXPECT_EQ(getVersionNumber(), 7379);
    EXPECT_EQ(getVersionText(), "1.0.7379");
    EXPECT_EQ(getRevisionNumber(), 6666);
    EXPECT_EQ(getRevisionText(), "undef");
}
