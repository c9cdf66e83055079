#include <string.h>

#include "tests/host/host_fixture.h"

namespace {

using testhost::LedgerProblems;

TEST_F(HostTest, SmokePictureBalanced) {
  PictureRef p = host::newPicture(3, 2, 32);
  ASSERT_NE(p, nullptr);
  PictureDescription d = {};
  host::lockPictureDescription(p, &d);
  EXPECT_EQ(d.type, 5);
  host::unlockPictureDescription(p);
  host::REALUnlockObject(p);
  EXPECT_EQ(LedgerProblems(), "");
}

}  // namespace
